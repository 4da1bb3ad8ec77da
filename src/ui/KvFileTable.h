#pragma once

#include <QString>
#include <QWidget>

class QTableWidget;
class QToolButton;

// A table of folder paths with one button that picks a folder on disk and
// writes it into the current cell. Its users configure the table directly
// (column count, headers, scroll bars, row heights) and fill every cell they
// use with an item.
class KvFileTable : public QWidget
{
    Q_OBJECT

public:
    // buttonBeside: the button stands at the bottom right beside the table;
    // otherwise below the table at the right.
    explicit KvFileTable(QWidget* parent = nullptr, int buttonBeside = 0);
    ~KvFileTable() override;

    QTableWidget* table() const { return table_; }
    // The display text of a cell; empty for a cell without an item or
    // outside the table.
    QString text(int row, int column) const;
    QString cellText(int row, int column) const { return text(row, column); }
    // The button's text and tool tip; the tool tip then reads the usual
    // "Browse ..." text again.
    void setButtonText(const QString& text);

    // The folder last picked through any file table (empty at start).
    static QString lastFolder();

signals:
    // A cell's text was changed by the user or by the button.
    void cellChanged(int row, int column);

public slots:
    // Strips trailing "/" and "\" from the cell, then re-emits cellChanged.
    void slotValueChanged(int row, int column);
    void slotLocatePressed();

private:
    QTableWidget* table_ = nullptr;
    QToolButton* button_ = nullptr;
};
