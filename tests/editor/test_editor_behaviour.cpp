// The editor's behaviour: caret status, auto-indent, insert mode, page
// moves, pasted text, find, context help and the font.
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QUrl>

#include "editor/editor_behaviour.h"
#include "editor/editor_fixture.h"
#include "editor/find_dialog.h"
#include "editor/syntax_colouring.h"
#include "editor/qt_text.h"
#include "editor/zp_rich_edit.h"

namespace {



// A shown window whose editor has the keyboard focus.
void FocusEditor(Window& w)
{
    w.show();
    w->activateWindow();
    // Activation has to come first: a widget in a window that is not active does not report
    // hasFocus, so the wait below would never end.
    QVERIFY(QTest::qWaitForWindowActive(w.w.get()));
    w->RichEdit1->setFocus();
    QVERIFY(QTest::qWaitFor([&w] { return w->RichEdit1->hasFocus(); }));
}

}  // namespace

// Each slot builds its own TempRegistry and Window, so no setting or window state carries over
// from one test to the next; each _data slot feeds its rows to the slot of the same name.
class EditorBehaviourTest : public QObject {
    Q_OBJECT
private slots:
    void caretStatus_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("status");
        QTest::newRow("empty editor") << "" << 0 << "Zeile 1 von 0, Zeichen 1";
        QTest::newRow("start of line 3 of 5") << "a\nbb\nccc\nd\ne" << 5 << "Zeile 3 von 5, Zeichen 1";
        // Position 7 is two characters into "ccc", so the caret is at character 3.
        QTest::newRow("inside a line") << "a\nbb\nccc\nd\ne" << 7 << "Zeile 3 von 5, Zeichen 3";
        // Position 4 lies after the trailing break, on a line that the count of 2 does not
        // include.
        QTest::newRow("after the last line break") << "a\nb\n" << 4 << "Zeile 3 von 2, Zeichen 1";
    }

    void caretStatus()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(QString, status);
        // The registry is declared before the window, so the variable it sets stays in place for
        // the window's whole life, its destruction included.
        TempRegistry reg;
        Window w;
        w.show();
        w->RichEdit1->setPlainText(text);
        PlaceCaret(*w, position);
        // Called by hand, so the status does not depend on the poller's timing.
        w->ShowCaretStatus();
        QCOMPARE(w->StatusText(0), status);
    }

    void pollerRefreshesAfterACaretMove()
    {
        TempRegistry reg;
        Window w;
        w.show();
        w->RichEdit1->setPlainText("eins\nzwei");
        // The status is blanked so that the wait below only succeeds if the poller writes it
        // again.
        w->SetStatusText(0, "");
        PlaceCaret(*w, 6);  // a selection change wakes the poller
        QVERIFY(QTest::qWaitFor([&w] { return w->StatusText(0) == "Zeile 2 von 2, Zeichen 2"; }, 2000));
        // The poller keeps the position it saw, and later polls compare against it.
        QCOMPARE(w->behaviour->caretPos, 6);
    }

    void autoIndent_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("newLine");
        // Exactly the leading blanks and tab are copied, and the text after them is not.
        QTest::newRow("blanks and tab") << "  \tprint 1" << "  \t";
        QTest::newRow("no white space") << "print 1" << "";
    }

    void autoIndent()
    {
        QFETCH(QString, line);
        QFETCH(QString, newLine);
        TempRegistry reg;
        Window w;
        w.show();
        w->RichEdit1->setPlainText(line);
        PlaceCaret(*w, int(line.size()));
        QTest::keyClick(w->RichEdit1, Qt::Key_Return);
        QCoreApplication::processEvents();
        // Block 1 is the line the Return key created; it holds the copied indent.
        QCOMPARE(w->RichEdit1->document()->findBlockByNumber(1).text(), newLine);
        // The caret ends after the break and the indent, e.g. 10 + 1 + 3 = 14 for the first row.
        QCOMPARE(w->RichEdit1->textCursor().position(), int(line.size()) + 1 + int(newLine.size()));
    }

    void insertKeyTogglesOverwriteMode()
    {
        TempRegistry reg;
        Window w;
        w.show();
        // Status field 1 shows the insert mode, and a new window starts in insert mode.
        QCOMPARE(w->StatusText(1), QString::fromUtf8("Einfügen"));
        QTest::keyClick(w->RichEdit1, Qt::Key_Insert);
        QCOMPARE(w->StatusText(1), QString::fromUtf8("Überschr."));
        QVERIFY(w->RichEdit1->overwriteMode());
        // Shift+Insert and Ctrl+Insert are clipboard keys, so they must leave the mode as it is.
        QTest::keyClick(w->RichEdit1, Qt::Key_Insert, Qt::ShiftModifier);
        QTest::keyClick(w->RichEdit1, Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(w->StatusText(1), QString::fromUtf8("Überschr."));
        QTest::keyClick(w->RichEdit1, Qt::Key_Insert);
        QCOMPARE(w->StatusText(1), QString::fromUtf8("Einfügen"));
        QVERIFY(!w->RichEdit1->overwriteMode());
    }

    void pageDownAddsALineBelowTheTop_data()
    {
        QTest::addColumn<int>("firstLine");
        QTest::addColumn<int>("extra");
        // A page down adds one line only when the top line is 2 or more before the move.
        QTest::newRow("top line 0") << 0 << 0;
        QTest::newRow("top line 1") << 1 << 0;
        QTest::newRow("top line 2") << 2 << 1;
        QTest::newRow("top line 10") << 10 << 1;
    }

    void pageDownAddsALineBelowTheTop()
    {
        QFETCH(int, firstLine);
        QFETCH(int, extra);
        TempRegistry reg;
        Window w;
        w.show();
        // The same editor without the window's handling shows the plain page move.
        TZpRichEdit plain;
        // Wrapping, both scroll bars, the font and the size all match the window's editor, so both
        // editors hold the same number of lines per page.
        plain.setLineWrapMode(QPlainTextEdit::NoWrap);
        plain.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        plain.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        plain.setFont(w->RichEdit1->font());
        plain.resize(w->RichEdit1->size());
        plain.show();
        for (QPlainTextEdit* e : {static_cast<QPlainTextEdit*>(w->RichEdit1), static_cast<QPlainTextEdit*>(&plain)}) {
            e->setPlainText(NumberedLines(300));
            QTextCursor c(e->document()->findBlockByNumber(firstLine));
            e->setTextCursor(c);
            // The vertical scroll bar of a QPlainTextEdit counts lines, so this value puts the
            // given line at the top.
            e->verticalScrollBar()->setValue(firstLine);
        }
        // This checks that the top line was really set before the move is compared.
        QCOMPARE(w->RichEdit1->firstVisibleLine(), firstLine);
        QTest::keyClick(&plain, Qt::Key_PageDown);
        QTest::keyClick(w->RichEdit1, Qt::Key_PageDown);
        // Two passes let the window's posted handling of the key run.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(w->RichEdit1->verticalScrollBar()->value(), plain.verticalScrollBar()->value() + extra);
    }

    void scrollBarPageAddsALineUnlessAtTheTop()
    {
        TempRegistry reg;
        Window w;
        w.show();
        w->RichEdit1->setPlainText(NumberedLines(300));
        QScrollBar* bar = w->RichEdit1->verticalScrollBar();
        // The page step is read from the bar itself, because it depends on the window size.
        const int page = bar->pageStep();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCoreApplication::processEvents();
        // From the top, a page step add gives one line more than the plain step, e.g. page 20 ends
        // at 21.
        QCOMPARE(bar->value(), page + 1);
        // Paging back up to the top adds nothing.
        bar->setValue(page - 3);
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), 0);
    }

    void pastedCharactersGetTheEditorFont()
    {
        TempRegistry reg;
        Window w;
        w.show();
        // Colouring is switched on by hand, so that the colour a paste takes can be seen apart
        // from the editor's own colour.
        w->syntaxColouring = true;
        w->RichEdit1->setPlainText("print");
        w->RecolourLines();
        PlaceCaret(*w, 5);
        // The poll records caret position 5 as the base that the next insertion is measured from.
        Poll(*w);
        // charFormat returns the format of the character before the cursor, so the cursor goes to
        // pos + 1 to read the character at pos.
        auto colourAt = [&w](int pos) {
            QTextCursor c(w->RichEdit1->document());
            c.setPosition(pos + 1);
            return c.charFormat().foreground().color();
        };
        // One character typed takes the colour before it ...
        w->RichEdit1->insertPlainText("x");
        // The single "x" at 5 follows the blue of the "print" before it.
        QCOMPARE(colourAt(5), QColor(0, 0, 255));
        // This moves the base to 6, so the next three characters count as one insertion.
        Poll(*w);
        // ... three at once are pasted text and get the editor's colour.
        w->RichEdit1->insertPlainText("abc");
        // Positions 6 to 8 hold "abc", and both ends of the paste are checked.
        QCOMPARE(colourAt(6), QColor(0, 0, 0));
        QCOMPARE(colourAt(8), QColor(0, 0, 0));
        QVERIFY(w->modified);
        // A character typed after a jump, before the next poll, is no paste
        // of all that lies between.
        w->RichEdit1->setPlainText("print\nzeile zwei");
        w->RecolourLines();
        PlaceCaret(*w, 0);
        Poll(*w);
        PlaceCaret(*w, 16);
        w->RichEdit1->insertPlainText("y");
        // Had the span from the stale base 0 up to 16 been taken as a paste, "print" would have
        // turned black.
        QCOMPARE(colourAt(0), QColor(0, 0, 255));
    }

    void multiLinePasteRecoloursTheScript()
    {
        TempRegistry reg;
        Window w;
        w.show();
        w->syntaxColouring = true;
        w->RichEdit1->setPlainText("x");
        PlaceCaret(*w, 1);
        Poll(*w);
        // More than one line arrives at once, so the script is coloured again, not just the
        // inserted span.
        w->RichEdit1->insertPlainText("\nif y\nprint 1");
        QTextBlock b = w->RichEdit1->document()->findBlockByNumber(1);
        QTextCursor c(b);
        // This reads the format of the first character of "if y", by the same rule as colourAt
        // above.
        c.setPosition(b.position() + 1);
        QCOMPARE(c.charFormat().foreground().color(), QColor(255, 0, 0));
        QVERIFY(w->modified);
    }

    // Qt 6.4's own paste crashes on clipboard data without text (as an
    // empty clipboard gives under X11): both panes take text only, by
    // either paste key.
    void pasteTakesTextOnly_data()
    {
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QString>("format");  // "" for data without any format
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("pasted");
        for (const char* pane : {"RichEdit1", "RichEdit2"}) {
            // Three cases per pane in which nothing textual can be pasted.
            QTest::addRow("%s, empty data", pane) << pane << "" << QByteArray() << "";
            QTest::addRow("%s, picture only", pane) << pane << "image/png" << QByteArray("\x89PNG") << "";
            QTest::addRow("%s, empty text", pane) << pane << "text/plain" << QByteArray() << "";
        }
        QTest::newRow("RichEdit1, text") << "RichEdit1" << "text/plain" << QByteArray("ab") << "ab";
        // The output pane is read-only.
        QTest::newRow("RichEdit2, text") << "RichEdit2" << "text/plain" << QByteArray("ab") << "";
    }

    void pasteTakesTextOnly()
    {
        QFETCH(QString, pane);
        QFETCH(QString, format);
        QFETCH(QByteArray, content);
        QFETCH(QString, pasted);
        TempRegistry reg;
        Window w;
        w.show();
        // The pane is looked up by its object name, so the rows can name it as a string.
        auto* edit = w->findChild<QPlainTextEdit*>(pane);
        QVERIFY(edit);
        edit->setPlainText("vorher");
        // The caret goes to the end, so that anything pasted lands after "vorher".
        edit->moveCursor(QTextCursor::End);
        edit->activateWindow();
        edit->setFocus();
        // Each key pastes once, which is why the expected text repeats pasted twice.
        for (QKeyCombination key : {Qt::CTRL | Qt::Key_V, Qt::SHIFT | Qt::Key_Insert}) {
            // A fresh object is needed for each key, since the clipboard takes ownership of the
            // mime data it is given.
            auto* data = new QMimeData;
            if (!format.isEmpty())
                data->setData(format, content);
            QGuiApplication::clipboard()->setMimeData(data);
            QTest::keyClick(edit, key.key(), key.keyboardModifiers());
        }
        // Clearing releases the clipboard data before the window goes away.
        QGuiApplication::clipboard()->clear();
        QCOMPARE(edit->toPlainText(), "vorher" + pasted + pasted);
    }

    void findSearchesDownwardsUntilNoMoreHits()
    {
        TempRegistry reg;
        Window w;
        FocusEditor(w);
        // Case-insensitive, "abc" occurs at 0 ("Abc"), 4, and 9, which is after the break at 7 and
        // the "x" at 8.
        w->RichEdit1->setPlainText("Abc abc\nxabc");
        PlaceCaret(*w, 0);
        // The command takes the focused pane as its target, hence FocusEditor above.
        w->Finden1->trigger();
        TFindDialog* d = w->behaviour->FindDialog1;
        QVERIFY(d->isVisible());
        QCOMPARE(w->behaviour->findTarget.data(), static_cast<QPlainTextEdit*>(w->RichEdit1));
        d->SetFindText("abc");
        QList<int> hits;
        for (int i = 0; i < 3; ++i) {
            d->findButton->click();
            hits << w->behaviour->foundPos;
        }
        QCOMPARE(hits, (QList<int>{0, 4, 9}));
        // A fourth search finds nothing: foundPos drops to -1 and exactly one note box is shown.
        d->findButton->click();
        QCOMPARE(w->behaviour->foundPos, -1);
        QCOMPARE(w.boxes.seen, QStringList{"Notiz|Kein Vorkommen des Suchtextes (mehr) gefunden."});
        // The last hit stays selected.
        QCOMPARE(w->RichEdit1->textCursor().selectionStart(), 9);
        QCOMPARE(w->RichEdit1->textCursor().selectedText(), QString("abc"));
    }

    void findOptions_data()
    {
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<int>("hit");
        // In "XABC ABC xabc abc", the plain search finds 1 inside "XABC", a case match finds 10
        // inside "xabc", whole words find "ABC" at 5, and both options together find 14.
        QTest::newRow("plain") << false << false << 1;
        QTest::newRow("match case") << true << false << 10;
        QTest::newRow("whole word") << false << true << 5;
        QTest::newRow("both") << true << true << 14;
    }

    void findOptions()
    {
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWord);
        QFETCH(int, hit);
        TempRegistry reg;
        Window w;
        FocusEditor(w);
        w->RichEdit1->setPlainText("XABC ABC xabc abc");
        PlaceCaret(*w, 0);
        w->Finden1->trigger();
        TFindDialog* d = w->behaviour->FindDialog1;
        d->SetFindText("abc");
        d->matchCaseBox->setChecked(matchCase);
        d->wholeWordBox->setChecked(wholeWord);
        d->findButton->click();
        QCOMPARE(w->behaviour->foundPos, hit);
    }

    void findAgainInTheOutputPane()
    {
        TempRegistry reg;
        Window w;
        FocusEditor(w);
        w->RichEdit2->setPlainText("Ausgabe eins\nAusgabe zwei");
        // The focus moves to the output pane, so the command takes that pane as its target.
        w->RichEdit2->setFocus();
        QVERIFY(QTest::qWaitFor([&w] { return w->RichEdit2->hasFocus(); }));
        w->FindenWiederholen1->trigger();
        QCOMPARE(w->behaviour->findTarget.data(), w->RichEdit2);
        w->behaviour->FindDialog1->SetFindText("zwei");
        w->behaviour->FindDialog1->findButton->click();
        QCOMPARE(w->RichEdit2->textCursor().selectedText(), QString("zwei"));
        // The search in the output pane leaves the editor's selection alone.
        QCOMPARE(w->RichEdit1->textCursor().hasSelection(), false);
    }

    void wordAtCaret_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("word");
        // Columns count from 1 and give the character after the caret: column 7 in "x = htget(u)"
        // is "g", and column 5 is "h".
        QTest::newRow("inside") << "x = htget(u)" << 7 << "htget";
        QTest::newRow("at its start") << "x = htget(u)" << 5 << "htget";
        // Column 10 is "(": a word ending before the caret counts only at the end of the line, as
        // the "print" row with column 6 shows.
        QTest::newRow("behind, before the parenthesis") << "x = htget(u)" << 10 << "";
        QTest::newRow("behind, before a blank") << "while x" << 6 << "";
        QTest::newRow("end of the line") << "print" << 6 << "print";
        QTest::newRow("umlauts belong to the word") << QString::fromUtf8("a Größe") << 4 << QString::fromUtf8("Größe");
        QTest::newRow("empty line") << "" << 1 << "";
    }

    void wordAtCaret()
    {
        QFETCH(QString, line);
        QFETCH(int, column);
        QFETCH(QString, word);
        TempRegistry reg;
        // The window is not shown, because only the behaviour's fields are set and read.
        Window w;
        w->behaviour->caretLineText = ColourLineText(line);
        w->behaviour->caretColumn = column;
        // The word comes back in CP1252, and decoding it here is what lets the umlaut row compare.
        QCOMPARE(FromCp1252(w->behaviour->WordAtCaret()), word);
    }

    void helpOpensThePageOfTheWordAtTheCaret_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("page");
        // Positions count from 0: position 6 is inside "htget" and position 9 is just behind it,
        // before "(".
        QTest::newRow("built-in") << "x = htget(u)" << 6 << "help/helpFunktionen.htm#htget";
        QTest::newRow("keyword") << "while x" << 2 << "help/helpStruktur.htm#while";
        QTest::newRow("behind the built-in") << "x = htget(u)" << 9 << "help/index.htm";
        // "Htget" differs from the built-in only in case and still gets the index page.
        QTest::newRow("other word") << "Htget" << 1 << "help/index.htm";
    }

    void helpOpensThePageOfTheWordAtTheCaret()
    {
        QFETCH(QString, line);
        QFETCH(int, position);
        QFETCH(QString, page);
        TempRegistry reg;
        Window w;
        FocusEditor(w);
        w->RichEdit1->setPlainText(line);
        PlaceCaret(*w, position);
        // The status is refreshed by hand before HelpUrl, as the poller would do after the caret
        // move.
        w->ShowCaretStatus();
        const QString url = w->behaviour->HelpUrl();
        QVERIFY2(url.startsWith("file://") && url.endsWith("/" + page), qPrintable(url));
        // With the focus elsewhere only the help's first page opens.
        w->RichEdit2->setFocus();
        QVERIFY(QTest::qWaitFor([&w] { return w->RichEdit2->hasFocus(); }));
        QVERIFY(w->behaviour->HelpUrl().endsWith("/help/index.htm"));
    }

    // What a browser opened on the page the viewer was given ends up at:
    // the page itself, or where a page written to forward the anchor leads.
    static QString ForwardedTarget(const QString& given)
    {
        // Accepts either a file URL or a plain path.
        const QString path = given.startsWith("file://") ? QUrl(given).toLocalFile() : given;
        const std::string page = ReadFile(path);
        const size_t at = page.find("url=");
        // No forward means the given page itself is the target.
        if (at == std::string::npos)
            return given;
        // The length is the position of the quote minus the start of the target; if no quote
        // follows, npos makes substr run to the page's end.
        return QString::fromStdString(page.substr(at + 4, page.find('"', at) - at - 4));
    }

    // A program that writes down its first argument into out, whole or not
    // at all, so that a test can wait for the file.
    static void WriteArgumentRecorder(const QString& program, const QString& out)
    {
        // printf '%s' writes $1 as it is, so percent signs or backslashes in it stay literal.
        WriteFile(program, "#!/bin/sh\nprintf '%s' \"$1\" > " + out.toStdString() + ".tmp && mv " + out.toStdString() +
                               ".tmp " + out.toStdString() + "\n");
        // The owner needs execute rights to run the script, and read rights because it is a shell
        // script.
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    void helpStartsTheViewer()
    {
        // A stand-in for xdg-open that writes down its argument.
        QTemporaryDir bin;
        const QString out = bin.path() + "/args";
        WriteArgumentRecorder(bin.path() + "/xdg-open", out);
        const QByteArray oldPath = qgetenv("PATH");
        // The temporary folder goes to the front of PATH, so this xdg-open is found before any
        // installed one.
        qputenv("PATH", bin.path().toUtf8() + ":" + oldPath);
        qputenv("XDG_DATA_HOME", bin.path().toUtf8() + "/data");

        TempRegistry reg;
        Window w;
        FocusEditor(w);
        w->RichEdit1->setPlainText("while x");
        PlaceCaret(*w, 1);
        w->ShowCaretStatus();
        w->Hilfe1->trigger();
        // The recorder's mv makes the file appear complete, so its existence is enough to read it.
        QVERIFY(QTest::qWaitFor([&out] { return QFile::exists(out); }, 5000));
        // The argument may be a forwarding page, so it is resolved before the anchor is checked.
        QVERIFY(ForwardedTarget(QString::fromStdString(ReadFile(out))).endsWith("/help/helpStruktur.htm#while"));
        // The file is removed so that the next wait only sees a new call.
        QFile::remove(out);
        // The tool button does the same.
        w->ToolButton10->trigger();
        QVERIFY(QTest::qWaitFor([&out] { return QFile::exists(out); }, 5000));
        QFile::remove(out);
        // Without an anchor the page itself is opened.
        w->RichEdit2->setFocus();
        QVERIFY(QTest::qWaitFor([&w] { return w->RichEdit2->hasFocus(); }));
        w->Hilfe1->trigger();
        QVERIFY(QTest::qWaitFor([&out] { return QFile::exists(out); }, 5000));
        QVERIFY(QString::fromStdString(ReadFile(out)).endsWith("/help/index.htm"));
        qputenv("PATH", oldPath);
        qunsetenv("XDG_DATA_HOME");
    }

    // Through the desktop's own xdg-open, which hands a browser a file URL
    // as a path without its anchor: the anchor must still arrive.
    void helpAnchorArrivesThroughXdgOpen()
    {
        if (QStandardPaths::findExecutable("xdg-open").isEmpty())
            QSKIP("xdg-open is not installed");
        QTemporaryDir home;
        const QString out = home.path() + "/given";
        const QString browser = home.path() + "/browser";
        WriteArgumentRecorder(browser, out);
        // The desktop entry and mimeapps.list make the recorder the default handler for text/html
        // under the temporary data and config homes.
        QDir().mkpath(home.path() + "/data/applications");
        QDir().mkpath(home.path() + "/config");
        WriteFile(home.path() + "/data/applications/standin.desktop",
                  "[Desktop Entry]\nType=Application\nName=Standin\nExec=" + browser.toStdString() +
                      " %u\nMimeType=text/html;\n");
        WriteFile(home.path() + "/config/mimeapps.list", "[Default Applications]\ntext/html=standin.desktop\n");
        // A plain X desktop as xdg-open sees it, with the stand-in as the
        // browser both by its MIME default and by BROWSER.
        const char* const vars[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "BROWSER", "DISPLAY", "XDG_CURRENT_DESKTOP",
                                    "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"};
        std::vector<std::pair<QByteArray, QByteArray>> saved;
        for (const char* v : vars)
            saved.emplace_back(v, qgetenv(v));
        // All of them are unset first, so no variable that names a particular desktop steers
        // xdg-open away from the recorder.
        for (const char* v : vars)
            qunsetenv(v);
        qputenv("XDG_DATA_HOME", home.path().toUtf8() + "/data");
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8() + "/config");
        qputenv("BROWSER", browser.toUtf8());
        qputenv("DISPLAY", ":97");

        TempRegistry reg;
        Window w;
        FocusEditor(w);
        w->RichEdit1->setPlainText("x = htget(u)");
        PlaceCaret(*w, 6);
        w->ShowCaretStatus();
        w->Hilfe1->trigger();
        // The result is kept, not verified, so that the environment is restored before a failing
        // QVERIFY returns.
        const bool given = QTest::qWaitFor([&out] { return QFile::exists(out); }, 10000);
        for (const auto& [name, value] : saved)
            value.isNull() ? qunsetenv(name.constData()) : qputenv(name.constData(), value);
        QVERIFY(given);
        const QString target = ForwardedTarget(QString::fromStdString(ReadFile(out)));
        QVERIFY2(target.startsWith("file://") && target.endsWith("/help/helpFunktionen.htm#htget"), qPrintable(target));
    }

    void fontApplyKeepsTheSelection()
    {
        TempRegistry reg;
        Window w;
        w.show();
        w->RichEdit1->setPlainText("print 1\nprint 2");
        w->RichEdit2->setPlainText("Ausgabe");
        QTextCursor c = w->RichEdit1->textCursor();
        c.setPosition(2);
        c.setPosition(9, QTextCursor::KeepAnchor);
        w->RichEdit1->setTextCursor(c);
        // The flag is cleared first, so the check at the end shows that applying the font did not
        // set it.
        w->modified = false;
        QFont font(QStringLiteral("DejaVu Sans Mono"), 14);
        // Called directly, so no font dialog has to be shown or answered.
        w->behaviour->FontDialog1Apply(font);
        // The selection from 2 to 9 survives the reformatting of the text.
        QCOMPARE(w->RichEdit1->textCursor().selectionStart(), 2);
        QCOMPARE(w->RichEdit1->textCursor().selectionEnd(), 9);
        QCOMPARE(w->editorFont.name, std::string("DejaVu Sans Mono"));
        // The size is compared as 14u, since the stored size is unsigned.
        QCOMPARE(w->editorFont.size, 14u);
        QCOMPARE(w->RichEdit1->font().pointSize(), 14);
        // The output pane takes the same font as the editor.
        QCOMPARE(w->RichEdit2->font().pointSize(), 14);
        // A new font is no change of the script.
        QVERIFY(!w->modified);
    }
};

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(EditorBehaviourTest)
#include "test_editor_behaviour.moc"
