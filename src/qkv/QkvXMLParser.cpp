#include "qkv/QkvXMLParser.h"

QkvXMLParser::QkvXMLParser()
    : QObject(nullptr)
{
}

QkvXMLParser::~QkvXMLParser() = default;

void QkvXMLParser::reportProgress(int percent)
{
    if (percent == lastProgress_)
        return;
    lastProgress_ = percent;
    emit progress(percent);
}
