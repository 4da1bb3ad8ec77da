#pragma once

#include <QObject>

#include "utils/XMLParser.h"

// The program's XML parser as a Qt object, so that a long parse (the result
// files that come back from render-farm jobs) can drive a progress display.
// Connect progress(int) before parsing; parsing itself is XMLParser's.
class QkvXMLParser : public QObject, public XMLParser
{
    Q_OBJECT

public:
    QkvXMLParser();
    ~QkvXMLParser() override;

    // Emits progress() with each percentage that differs from the last one
    // reported. The last value is kept across parses, so a parse that starts
    // with the value the previous one ended with reports nothing for it.
    void reportProgress(int percent) override;

signals:
    void progress(int percent);

private:
    int lastProgress_ = -1;
};
