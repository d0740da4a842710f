// Script files of the main window: load and save, the save questions, the
// first load and the recent scripts.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include "editor/history.h"
#include "editor/script_file.h"
#include "editor/zp_rich_edit.h"
#include "window_test.h"
#include "platform/app_settings.h"
#include "platform/registry.h"
#include "support/endless_fifo.h"
#include "support/small_filesystem.h"

namespace {

// Saves bytes to path in a child process, as uid (unless -1) and with files
// limited to limit bytes (unless 0), as on a full disk: 0 when the save
// went through, 1 when it failed, -1 when the child could not run.
int SaveInChild(const std::string& path, const std::string& bytes, uid_t uid, rlim_t limit)
{
    // The pipe carries the child's result back to the parent. The child's exit status is not read,
    // so a result that never arrives through the pipe counts as -1.
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    // The work runs in a forked child because setuid, setgroups and a lowered RLIMIT_FSIZE hard
    // limit cannot be undone by the process that sets them. The test process keeps its own
    // identity and limits.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int result = -1;
        // The order matters. Supplementary groups and the gid must be dropped while still
        // privileged, because after setuid to an unprivileged uid both calls would fail. With uid
        // -1 nothing is changed and the child saves as the test's own user.
        bool ready = uid == uid_t(-1) ||
                     (::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0);
        if (ready && limit) {
            // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process.
            // Ignoring it makes the oversized write fail with an error instead, so WriteScriptFile
            // can report 1 rather than the child dying with nothing sent.
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit are both set to limit, so the save cannot raise its own soft
            // limit back up.
            rlimit small{limit, limit};
            ready = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        }
        std::string error;
        if (ready)
            result = WriteScriptFile(path, bytes, error) ? 0 : 1;
        // _exit skips the exit handlers and buffered output that the forked copy inherited from
        // the test process. The exit code only tells whether the result reached the pipe.
        if (::write(fds[1], &result, sizeof result) != sizeof result)
            ::_exit(1);
        ::_exit(0);
    }
    ::close(fds[1]);
    int result = -1;
    // When fork failed, the read is skipped. When the child died before writing, the read gets end
    // of file, because both write ends are closed by then. Either way the result is -1.
    if (pid < 0 || ::read(fds[0], &result, sizeof result) != sizeof result)
        result = -1;
    ::close(fds[0]);
    // The child is reaped only when one was started.
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    return result;
}

}  // namespace

// Each test builds a Window, drives its menus, dialogs and message boxes, and checks the files on
// disk. `dialogs.openCalls` and `dialogs.saveCalls` hold what the file dialogs were asked.
// `dialogs.saveAnswers` queues their answers. `boxes.seen` records each message box as
// "kind|text", and `boxes.answers` queues the replies.
class ScriptFilesTest : public WindowTest {
    Q_OBJECT

    QString file(const char* name) const { return files->filePath(QString::fromUtf8(name)); }
    // Same path as file(), as a std::string for the calls that take one.
    std::string nfile(const char* name) const { return file(name).toStdString(); }

    // A shown window with a script loaded from disk.
    std::unique_ptr<Window> withScript(const char* name, const std::string& bytes)
    {
        // The file is written before the window exists, so OpenScript reads exactly these bytes.
        WriteFile(file(name), bytes);
        auto w = std::make_unique<Window>();
        w->show();
        // Showing a fresh window proposes a script through the open dialog, as
        // firstStartProposesTheDemoScript checks. Clearing the record leaves only the calls the
        // test itself causes.
        w->dialogs.openCalls.clear();
        std::string path = nfile(name);
        (*w)->OpenScript(&path);
        return w;
    }

private slots:
    void extensionRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        // An extension of one to four characters after the last dot is kept, and five or more get
        // ".skl" appended. The folder rows show the count runs over the whole path from its last
        // dot, slashes included. "/d.x/ab" has "x/ab", four characters, so nothing is added.
        // "/d.old/skript" has ten, so ".skl" follows.
        QTest::newRow("no dot") << "/d/skript" << "/d/skript.skl";
        QTest::newRow("one to four after the dot") << "/d/a.txt" << "/d/a.txt";
        QTest::newRow("four") << "/d/a.html" << "/d/a.html";
        QTest::newRow("five or more") << "/d/a.backup" << "/d/a.backup.skl";
        QTest::newRow("ends in a dot") << "/d/a." << "/d/a.";
        QTest::newRow("dot in a folder, short") << "/d.x/ab" << "/d.x/ab";
        QTest::newRow("dot in a folder, long") << "/d.old/skript" << "/d.old/skript.skl";
    }
    void extensionRule()
    {
        QFETCH(QString, typed);
        // QTEST compares the converted path with the row's "saved" column.
        QTEST(QString::fromStdString(WithScriptExtension(typed.toStdString())), "saved");
    }

    void saveAsAppendsTheExtensionAndReports()
    {
        Window w;
        w.show();
        // Setting the text marks the script modified, which the save must later reset.
        w->RichEdit1->setPlainText("print(1)\nprint(2)");
        QVERIFY(w->modified);
        // The queued answer is what the save-as dialog returns; "neu" has no dot, so ".skl" is
        // appended.
        w.dialogs.saveAnswers = {file("neu")};
        QVERIFY(w->Speichernunter1Click());
        QCOMPARE(QString::fromStdString(w->scriptPath), file("neu.skl"));
        // The editor's LF becomes CR LF in the file, and no line end is added after the last line.
        QCOMPARE(ReadFile(file("neu.skl")), std::string("print(1)\r\nprint(2)"));
        // The status text counts the saved lines, here two.
        QCOMPARE(w->StatusText(0), file("neu.skl") + ": 2 Zeilen gespeichert.");
        QVERIFY(!w->modified);
        // Both save commands are disabled once nothing is left unsaved.
        QVERIFY(!w->Skriptspeichern1->isEnabled() && !w->ToolButton9->isEnabled());
        // A successful save puts the path at the top of the recent list.
        QCOMPARE(w->history->Get(0), w->scriptPath);
        QCoreApplication::processEvents();
        QCOMPARE(w->windowTitle(), "Skimlark 1.08.20: " + file("neu.skl"));
    }

    void fileBytesSurviveLoadAndSave()
    {
        // Windows-1252 with CR LF, an empty line, no line end after the last.
        const std::string bytes = "a = \"K\xF6ln\"\r\n\r\nprint(a)";
        auto w = withScript("k.skl", bytes);
        // The decoded text shows that CR LF becomes a single line break and the empty middle line
        // stays.
        QCOMPARE((*w)->RichEdit1->toPlainText(), QString::fromUtf8("a = \"Köln\"\n\nprint(a)"));
        // Three lines: the empty one counts, and the last line counts without a line end.
        QCOMPARE((*w)->EditorLines().size(), size_t(3));
        QCOMPARE((*w)->StatusText(0), file("k.skl") + ": 3 Zeilen");
        QVERIFY(!(*w)->modified);
        // Saving unchanged text writes back the very bytes that were loaded, with no final line
        // end added.
        QVERIFY((*w)->Skriptspeichern1Click());
        QCOMPARE(ReadFile(file("k.skl")), bytes);

        // Lone LF and CR are line breaks too; saving writes CR LF.
        auto w2 = withScript("lf.skl", "x\ny\rz\r\n");
        // CR LF, lone LF and lone CR each end a line. The final CR LF does not start a fourth,
        // empty line.
        QCOMPARE((*w2)->EditorLines(), (std::vector<std::string>{"x", "y", "z"}));
        QVERIFY((*w2)->SaveScriptFile(nfile("lf.skl")));
        // The file had a line end after its last line, and the save keeps it there.
        QCOMPARE(ReadFile(file("lf.skl")), std::string("x\r\ny\r\nz\r\n"));
    }

    // A file keeps its encoding through load and save; the run gets the
    // same Windows-1252 bytes from each.
    void encodingOfTheFileIsKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("typedSaved");
        // Each row gives the file's bytes, the text the editor shows, and the bytes after "ä" is
        // typed at the start. The typed character is written in the file's own encoding. A leading
        // UTF-8 mark stays ahead of it.
        QTest::newRow("Windows-1252")
            << QByteArray("x = \"J\xF6rg \xBB\"\r\nprint(x)") << QString::fromUtf8("x = \"Jörg »\"\nprint(x)")
            << QByteArray("\xE4x = \"J\xF6rg \xBB\"\r\nprint(x)");
        QTest::newRow("UTF-8")
            << QByteArray("x = \"J\xC3\xB6rg \xC2\xBB\"\r\nprint(x)") << QString::fromUtf8("x = \"Jörg »\"\nprint(x)")
            << QByteArray("\xC3\xA4x = \"J\xC3\xB6rg \xC2\xBB\"\r\nprint(x)");
        QTest::newRow("UTF-8 with its mark")
            << QByteArray("\xEF\xBB\xBFx = \"J\xC3\xB6rg \xC2\xBB\"\r\nprint(x)")
            << QString::fromUtf8("x = \"Jörg »\"\nprint(x)")
            << QByteArray("\xEF\xBB\xBF\xC3\xA4x = \"J\xC3\xB6rg \xC2\xBB\"\r\nprint(x)");
    }
    void encodingOfTheFileIsKept()
    {
        QFETCH(QByteArray, bytes);
        auto w = withScript("e.skl", bytes.toStdString());
        QTEST((*w)->RichEdit1->toPlainText(), "shown");
        // Whatever the file's encoding, EditorLines yields the same Windows-1252 bytes, which is
        // what the run receives.
        QCOMPARE((*w)->EditorLines(), (std::vector<std::string>{"x = \"J\xF6rg \xBB\"", "print(x)"}));
        QVERIFY((*w)->SaveScriptFile(nfile("e.skl")));
        QCOMPARE(ReadFile(file("e.skl")), bytes.toStdString());
        // A cursor built on the document starts at position 0, so the insert lands at the very
        // beginning, after any mark.
        QTextCursor c((*w)->RichEdit1->document());
        c.insertText(QString::fromUtf8("ä"));
        QVERIFY((*w)->Skriptspeichern1Click());
        QTEST(QByteArray::fromStdString(ReadFile(file("e.skl"))), "typedSaved");
        // A new script is Windows-1252 again.
        (*w)->NeuesSkript1Click();
        (*w)->RichEdit1->setPlainText(QString::fromUtf8("ü"));
        w->dialogs.saveAnswers = {file("n.skl")};
        QVERIFY((*w)->Skriptspeichern1Click());
        // The new script starts over as Windows-1252, so the typed character is saved as a single
        // byte.
        QCOMPARE(ReadFile(file("n.skl")), std::string("\xFC"));
    }

    void utf8KeepsWhatWindows1252Lacks()
    {
        const std::string bytes = "print(\"\xE2\x86\x92 \xE2\x82\xAC\")\r\n";
        auto w = withScript("pfeil.skl", bytes);
        // The character with no Windows-1252 byte turns into '?' in what the run gets, while the
        // one that has a byte keeps it (0x80).
        QCOMPARE((*w)->EditorLines(), std::vector<std::string>{"print(\"? \x80\")"});
        QVERIFY((*w)->SaveScriptFile(nfile("pfeil.skl")));
        // The file itself still gets its UTF-8 bytes back unchanged.
        QCOMPARE(ReadFile(file("pfeil.skl")), bytes);
    }

    // A character that a Windows-1252 script cannot hold: the save asks
    // first; No saves nothing and keeps the text, Yes saves it in UTF-8,
    // which the next load reads back whole.
    void aCharacterTheFileCannotHoldIsAskedAbout()
    {
        // The loaded file holds one single byte, so the script is treated as Windows-1252.
        auto w = withScript("alt.skl", "print(\"\xFC\")");
        (*w)->RichEdit1->setPlainText(QString::fromUtf8("print(\"ü →\")"));
        const QString question = QString::fromUtf8(
            "Frage|Das Skript enthält Zeichen, die eine Windows-1252-Datei nicht aufnehmen kann (zum Beispiel "
            "„→“).\n\nSoll es in UTF-8 gespeichert werden? Editor und Skriptausführung lesen beide "
            "Codierungen.\n\nBei „Nein“ wird nicht gespeichert; der Text bleibt, wie er ist.");
        w->boxes.seen.clear();
        // No is queued for the question; Save then reports failure and writes nothing.
        w->boxes.answers = {IDNO};
        QVERIFY(!(*w)->Skriptspeichern1Click());
        QCOMPARE(w->boxes.seen, QStringList{question});
        QCOMPARE(ReadFile(file("alt.skl")), std::string("print(\"\xFC\")"));
        QCOMPARE((*w)->RichEdit1->toPlainText(), QString::fromUtf8("print(\"ü →\")"));
        // The script stays modified, so the text can still be saved later.
        QVERIFY((*w)->modified);

        w->boxes.seen.clear();
        w->boxes.answers = {IDYES};
        QVERIFY((*w)->Skriptspeichern1Click());
        QCOMPARE(w->boxes.seen, QStringList{question});
        // After Yes the whole text is written as UTF-8. That includes the character that was a
        // single byte before, and no mark is added.
        QCOMPARE(ReadFile(file("alt.skl")), std::string("print(\"\xC3\xBC \xE2\x86\x92\")"));
        QVERIFY(!(*w)->modified);
        // Now a UTF-8 script: the next save asks nothing.
        w->boxes.seen.clear();
        // The script now counts as UTF-8, so a second save writes without asking.
        QVERIFY((*w)->SaveScriptFile(nfile("alt.skl")));
        QVERIFY(w->boxes.seen.isEmpty());
        // A fresh window loading the written bytes shows the same text, so the file is read back
        // as UTF-8.
        auto again = withScript("alt.skl", ReadFile(file("alt.skl")));
        QCOMPARE((*again)->RichEdit1->toPlainText(), QString::fromUtf8("print(\"ü →\")"));
    }

    void utf16IsNamedAndNotLoaded()
    {
        auto w = withScript("a.skl", "print(1)");
        w->boxes.seen.clear();
        // The length is given because the bytes contain NULs; built from the bare literal, the
        // string would end at the first one.
        WriteFile(file("w.skl"), std::string("\xFF\xFEp\0r\0", 6));
        std::string path = nfile("w.skl");
        (*w)->OpenScript(&path);
        QCOMPARE(w->boxes.seen.size(), 1);
        QCOMPARE(w->boxes.seen[0], "Notiz|Die Datei " + file("w.skl") +
                                       " ist in UTF-16 gespeichert. Skripte werden in UTF-8 oder Windows-1252 "
                                       "gelesen: bitte die Datei in einer dieser Codierungen speichern.");
        // The refused load leaves the editor empty; the earlier "print(1)" is gone too.
        QCOMPARE((*w)->RichEdit1->toPlainText(), QString());
    }

    // A file larger than any script is refused with its name and size, and
    // is not read whole: a file with a size unread, a device or a FIFO that
    // never ends once the limit is read. From the command line the run then
    // has nothing to do and the program ends.
    void filesLargerThanAScriptAreRefused()
    {
        const std::string sparse = nfile("sparse.skl");
        {
            // An empty file is created first, so truncate has something to extend.
            std::ofstream(sparse).flush();
            // Extending to 2 << 30 = 2,147,483,648 bytes makes a sparse file whose size is known
            // without any data being written. The note states the exact number.
            QCOMPARE(truncate(sparse.c_str(), off_t(2) << 30), 0);
        }
        EndlessFifo fifo(nfile("endlos.skl"));
        // The FIFO must exist before it is offered as a script.
        QVERIFY(fifo.made());
        auto note = [](const std::string& path, const char* size) {
            return QString::fromUtf8("Notiz|Die Datei " + path + " ist zu groß für ein Skript: " + size +
                                     " Bytes; ein Skript darf höchstens 64 MB (67.108.864 Bytes) groß sein.");
        };
        auto w = withScript("a.skl", "print(1)");
        const std::uint64_t before = platform::ProcessMemoryUsed();
        // /dev/zero and the FIFO have no size to report, so their note says only "more than" the
        // limit. That means reading stopped just past 67,108,864 bytes.
        const std::pair<std::string, const char*> cases[] = {
            {"/dev/zero", "mehr als 67.108.864"}, {sparse, "2.147.483.648"}, {fifo.path(), "mehr als 67.108.864"}};
        for (const auto& [path, size] : cases) {
            w->boxes.seen.clear();
            std::string p = path;
            (*w)->OpenScript(&p);
            QCOMPARE(w->boxes.seen, QStringList{note(path, size)});
            QCOMPARE((*w)->RichEdit1->toPlainText(), QString());
            const std::uint64_t grown = GrowthSince(before);
            // Growth must stay below 300 << 20 = 314,572,800 bytes, which rules out reading the 2
            // GiB file or an endless stream whole.
            QVERIFY2(grown < (std::uint64_t(300) << 20), qPrintable(QString::number(grown >> 20) + " MB"));
        }

        // A path passed at start is loaded during show. Its note is prefixed with that path, and
        // the run has nothing left to do.
        Window fromCommandLine({"/dev/zero"});
        fromCommandLine.show();
        QVERIFY(!fromCommandLine.boxes.seen.isEmpty());
        QCOMPARE(fromCommandLine.boxes.seen[0], note("/dev/zero", "mehr als 67.108.864").replace("Notiz|", "Notiz|/dev/zero: "));
        // The window is expected to ask to exit within ten seconds.
        QVERIFY(QTest::qWaitFor([&] { return !fromCommandLine.exits.isEmpty(); }, 10000));
    }

    // As many lines as the editor takes, or many lines as long as it takes,
    // load in bounded memory, and the lines that come into view are
    // coloured; one line or one character more is refused with the file's
    // name and the bound.
    void manyLinesAndLongLinesLoadWithinBounds()
    {
        auto w = withScript("a.skl", "print(1)");
        (*w)->syntaxColouring = true;
        (*w)->resize(800, 600);
        std::string many;
        // The loop adds kEditorLines - 1 lines ending in CR LF, and the last line has no line end.
        // That makes exactly kEditorLines lines, the most allowed.
        for (long i = 1; i < kEditorLines; ++i)
            many += "n = 1\r\n";
        many += "n = 2 # letzte";
        // "# " plus kEditorLineLength - 2 'x' gives a line exactly kEditorLineLength characters
        // long.
        const std::string longLine = "# " + std::string(size_t(kEditorLineLength - 2), 'x');
        std::string longLines = longLine;
        for (int i = 1; i < 250; ++i)
            longLines += "\r\n" + longLine;
        struct Case {
            const char* name;
            std::string bytes;
            int lines;
        } loads[] = {{"viele.skl", many, int(kEditorLines)}, {"lang.skl", longLines, 250}};
        const std::uint64_t before = platform::ProcessMemoryUsed();
        for (const Case& c : loads) {
            WriteFile(file(c.name), c.bytes);
            std::string path = nfile(c.name);
            w->boxes.seen.clear();
            (*w)->OpenScript(&path);
            QCOMPARE(w->boxes.seen, QStringList());
            QCOMPARE((*w)->EditorLineCount(), c.lines);
            // Moving to the end and scrolling there brings the last line, which holds a comment,
            // into view. The short wait lets the colouring run.
            QTextCursor end = (*w)->RichEdit1->textCursor();
            end.movePosition(QTextCursor::End);
            (*w)->RichEdit1->setTextCursor(end);
            (*w)->RichEdit1->ensureCursorVisible();
            QTest::qWait(50);
            QTextCursor comment(end.block());
            // charFormat reports the format of the character before the cursor. The position just
            // after '#' therefore reads the format of the '#' itself.
            comment.setPosition(end.block().position() + int(end.block().text().indexOf('#')) + 1);
            // Comment text is expected in grey.
            QCOMPARE(comment.charFormat().foreground().color(), QColor(0x80, 0x80, 0x80));
            const std::uint64_t grown = GrowthSince(before);
            // Both loads together must stay under 1200 << 20 bytes of growth.
            QVERIFY2(grown < (std::uint64_t(1200) << 20), qPrintable(QString(c.name) + ": " +
                                                                    QString::number(grown >> 20) + " MB"));
        }

        // By these notes the bounds are 1,000,000 lines and 65,536 characters per line, one past
        // each bound is refused.
        const QString tooMany = QString::fromUtf8(
            "Notiz|Die Datei %1 hat zu viele Zeilen für den Editor: 1.000.001 Zeilen; der Editor zeigt "
            "höchstens 1.000.000 Zeilen. skimlark-run kann das Skript ausführen.");
        const QString tooLong = QString::fromUtf8(
            "Notiz|Die Datei %1 hat eine zu lange Zeile für den Editor: Zeile 2 mit 65.537 Zeichen; eine "
            "Zeile darf im Editor höchstens 65.536 Zeichen lang sein. skimlark-run kann das Skript ausführen.");
        const std::pair<std::string, QString> refused[] = {
            {many + "\n\n", tooMany},
            {many + "\r\nx", tooMany},
            {"print(1)\r" + longLine + "x\r\nprint(2)", tooLong},
        };
        for (const auto& [bytes, note] : refused) {
            WriteFile(file("zu.skl"), bytes);
            std::string path = nfile("zu.skl");
            w->boxes.seen.clear();
            (*w)->OpenScript(&path);
            QCOMPARE(w->boxes.seen, QStringList{note.arg(file("zu.skl"))});
            // A refused file leaves the editor empty.
            QCOMPARE((*w)->RichEdit1->toPlainText(), QString());
        }
    }

    // The no-break space stays one in the run and in the file.
    void theRunAndTheFileGetTheSameBytes()
    {
        // The literal is split because a hex escape takes every hex digit that follows. Written
        // together, "\xA0b" would run the 'b' into the escape.
        const std::string bytes = "x = \"a\xA0" "b\"\r\nprint(instr(x, \" \"))";
        auto w = withScript("nbsp.skl", bytes);
        // The run's line keeps the no-break space as byte 0xA0 rather than turning it into a plain
        // space.
        QCOMPARE((*w)->EditorLines()[0], std::string("x = \"a\xA0" "b\""));
        QVERIFY((*w)->SaveScriptFile(nfile("nbsp.skl")));
        QCOMPARE(ReadFile(file("nbsp.skl")), bytes);
        auto w2 = withScript("nbsp.skl", ReadFile(file("nbsp.skl")));
        // EditorText joins the lines with CR LF, giving exactly the file's bytes.
        QCOMPARE((*w2)->EditorText(), bytes);
        // Typed into the editor, too.
        (*w2)->RichEdit1->setPlainText(QString::fromUtf8("y = \"c\u00A0d\"\n"));
        // A no-break space typed as a character becomes the byte 0xA0 too, and the line end
        // becomes CR LF.
        QCOMPARE((*w2)->EditorText(), std::string("y = \"c\xA0" "d\"\r\n"));
        QCOMPARE((*w2)->EditorLines(), std::vector<std::string>{"y = \"c\xA0" "d\""});
        // Shift+Enter ends a line as Enter does, not with a separator inside it.
        (*w2)->RichEdit1->setPlainText("a");
        (*w2)->RichEdit1->moveCursor(QTextCursor::End);
        // Shift+Return would put a line separator inside the block of a plain QTextEdit. Here the
        // check below expects two separate lines.
        QTest::keyClick((*w2)->RichEdit1, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks((*w2)->RichEdit1, "b");
        QCOMPARE((*w2)->EditorLines(), (std::vector<std::string>{"a", "b"}));
        QCOMPARE((*w2)->EditorText(), std::string("a\r\nb"));
    }

    void failedWriteIsReported()
    {
        Window w;
        w.show();
        w->RichEdit1->setPlainText("x = 1");
        w.boxes.seen.clear();
        // The folder "fehlt" does not exist, so the write fails.
        w.dialogs.saveAnswers = {file("fehlt/a.skl")};
        QVERIFY(!w->Speichernunter1Click());
        QCOMPARE(w.boxes.seen.size(), 1);
        // The note names the target path followed by the reason for the failure.
        QCOMPARE(w.boxes.seen[0], "Notiz|Fehler " + file("fehlt/a.skl") + QString::fromUtf8(": Datei oder Ordner nicht gefunden"));
        QVERIFY(!w->StatusText(0).contains("gespeichert"));
        QVERIFY(w->modified);
        // The failed save leaves the text modified and the save command enabled.
        QVERIFY(w->Skriptspeichern1->isEnabled());
    }

    void saveWithoutPathAsksForOne()
    {
        Window w;
        w.show();
        w->scriptPath.clear();
        w->RichEdit1->setPlainText("x = 1");
        // With no path, Save opens the save-as dialog. No answer is queued, so it comes back
        // cancelled.
        QVERIFY(!w->Skriptspeichern1Click());  // the dialog is cancelled
        QCOMPARE(w.dialogs.saveCalls.size(), 1);
        QVERIFY(w->modified);
        QVERIFY(w->Skriptspeichern1->isEnabled());
    }

    void saveQuestionOfNewScript()
    {
        auto w = withScript("q.skl", "alt");
        (*w)->RichEdit1->setPlainText("geändert");
        w->boxes.seen.clear();
        // Cancel is queued, so New stops and the text stays.
        w->boxes.answers = {IDCANCEL};
        (*w)->NeuesSkript1Click();
        QCOMPARE(w->boxes.seen, QStringList{QString::fromUtf8("Frage|Skript wurde geändert. Speichern?")});
        QCOMPARE((*w)->RichEdit1->toPlainText(), QString::fromUtf8("geändert"));

        // No discards the text without writing; the file keeps its old content.
        w->boxes.answers = {IDNO};
        (*w)->NeuesSkript1Click();
        QVERIFY((*w)->RichEdit1->toPlainText().isEmpty());
        QVERIFY((*w)->scriptPath.empty());
        QVERIFY(!(*w)->modified);
        QCOMPARE(ReadFile(file("q.skl")), std::string("alt"));
    }

    void cancelledOpenDialogKeepsTheText()
    {
        auto w = withScript("o.skl", "behalten");
        (*w)->Skriptffnen1Click();
        // The open dialog is called with its title and the current script's path as start.
        // Cancelling it returns nothing to load.
        QCOMPARE(w->dialogs.openCalls, QStringList{QString::fromUtf8("Skriptdatei öffnen|") + file("o.skl")});
        QCOMPARE((*w)->RichEdit1->toPlainText(), QString("behalten"));
        // The text stays, but the path is cleared after the cancelled dialog.
        QVERIFY((*w)->scriptPath.empty());
    }

    void bothDialogsHaveTheScriptAndAllFilesFilters()
    {
        Window w;
        QStringList filters;
        // Both dialog hooks are replaced by one recorder that returns an empty name, as a
        // cancelled dialog does.
        auto record = [&filters](const QString&, const QString& filter, const QString&) {
            filters << filter;
            return QString();
        };
        w->openFileDialog = record;
        w->saveFileDialog = record;
        w->Skriptffnen1Click();
        w->Speichernunter1Click();
        // Both dialogs got the same filter string.
        QCOMPARE(filters, QStringList(2, QStringLiteral("Skimlarkdateien (*.skl);;Alle Dateien (*.*)")));
    }

    void firstStartProposesTheDemoScript()
    {
        Window w;
        w.show();
        QVERIFY(w.boxes.seen.isEmpty());
        // A first start with nothing stored shows no message and proposes "skripte/demo.skl" in
        // the program folder through the open dialog.
        QCOMPARE(w.dialogs.openCalls.size(), 1);
        QCOMPARE(w.dialogs.openCalls[0],
                 QString::fromUtf8("Skriptdatei öffnen|") + QString::fromStdString(w->settings().programDir) +
                     "skripte/demo.skl");
        // Run stays disabled while no script is loaded.
        QVERIFY(!w->Ausfhren1->isEnabled());
    }

    void storedPathThatIsGone()
    {
        {
            // The inner block ends the registry object's life before the window starts and reads
            // the settings.
            platform::TRegistry r;
            QVERIFY(r.OpenKey(platform::kSettingsKey, true));
            // A path to a file that does not exist is stored under "i2".
            r.WriteString("i2", nfile("weg.skl"));
        }
        Window w;
        w.show();
        QCOMPARE(w.boxes.seen.size(), 1);
        // The stored file cannot be opened, and the note starts with its path.
        QVERIFY2(w.boxes.seen[0].startsWith("Notiz|" + file("weg.skl") + ": "), qPrintable(w.boxes.seen[0]));
        QCOMPARE(w.dialogs.openCalls.size(), 1);
        // The open dialog is still offered, starting at the missing file.
        QVERIFY(w.dialogs.openCalls[0].endsWith(file("weg.skl")));
    }

    void closeQuery_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<std::string>("fileAfter");
        // Cancel keeps the window open. No closes without saving. Yes saves "neu" and closes.
        QTest::newRow("cancel") << int(IDCANCEL) << false << std::string("alt");
        QTest::newRow("no") << int(IDNO) << true << std::string("alt");
        QTest::newRow("yes") << int(IDYES) << true << std::string("neu");
    }
    void closeQuery()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        auto w = withScript("c.skl", "alt");
        (*w)->RichEdit1->setPlainText("neu");
        w->boxes.seen.clear();
        w->boxes.answers = {answer};
        (*w)->close();
        QCOMPARE(w->boxes.seen, QStringList{QString::fromUtf8("Frage|Das Skript wurde geändert. Speichern?")});
        // `exits` holds the exit requests, one when the close goes through.
        QCOMPARE(w->exits.size(), closes ? 1 : 0);
        QCOMPARE((*w)->isVisible(), !closes);
        QTEST(ReadFile(file("c.skl")), "fileAfter");
        // Settings are written only by a close that goes through.
        platform::AppSettings s = platform::LoadAppSettingsReadOnly();
        QCOMPARE(s.scriptPath == nfile("c.skl"), closes);
    }

    // Each command that asks to save before it gives the text up, after a
    // Yes whose save does not happen: the command stops, the text stays.
    void commandsStopWhenTheirSaveFails_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("readOnlyDisk");  // else: no path, save-as cancelled
        // Every command runs twice. Once the file lies on a read-only disk and the write fails.
        // Once the script has no path and save-as is cancelled.
        for (const char* c : {"new", "open", "recent", "close", "quit", "exit after run"}) {
            QTest::newRow(qPrintable(QString(c) + ", read-only disk")) << QString(c) << true;
            QTest::newRow(qPrintable(QString(c) + ", save-as cancelled")) << QString(c) << false;
        }
    }
    void commandsStopWhenTheirSaveFails()
    {
        QFETCH(QString, command);
        QFETCH(bool, readOnlyDisk);
        SmallFilesystem disk(64 * 1024);
        // Only the read-only variant needs the small file system, so only that one is skipped
        // without it.
        if (readOnlyDisk && !disk.mounted())
            QSKIP(SmallFilesystem::skipReason());
        WriteFile(file("anderes.skl"), "anderes");
        std::string other = nfile("anderes.skl");
        Window w;
        w.show();
        // Opening another script first gives the recent list an entry to choose.
        w->OpenScript(&other);  // a recent script to choose
        std::string path;
        if (readOnlyDisk) {
            path = disk.path() + "s.skl";
            WriteFile(QString::fromStdString(path), "alt");
            w->OpenScript(&path);
            // Made read-only after loading, so the open worked and only the save fails.
            QVERIFY(disk.makeReadOnly());
        } else {
            // A new script has no path, so Yes leads to save-as. No answer is queued, so it is
            // cancelled.
            w->NeuesSkript1Click();
        }
        w->RichEdit1->setPlainText("getippt");
        w.boxes.seen.clear();
        w.dialogs.openCalls.clear();
        w.boxes.answers = {IDYES};

        // The user's keys where the command has one.
        QApplication::setActiveWindow(w.w.get());
        // Keyboard shortcuts only reach the active window, so activation is awaited first.
        QVERIFY(QTest::qWaitForWindowActive(w.w.get()));
        // Opening s.skl last puts it at Ctrl+1 and anderes.skl at Ctrl+2. After New, anderes.skl
        // is still at Ctrl+1. Either key picks the other script, not the one being edited.
        if (command == "new")
            QTest::keyClick(w->RichEdit1, Qt::Key_N, Qt::ControlModifier);
        else if (command == "open")
            QTest::keyClick(w->RichEdit1, Qt::Key_O, Qt::ControlModifier);
        else if (command == "recent")
            QTest::keyClick(w->RichEdit1, readOnlyDisk ? Qt::Key_2 : Qt::Key_1, Qt::ControlModifier);
        else if (command == "close")
            w->close();
        else if (command == "quit")
            QTest::keyClick(w->RichEdit1, Qt::Key_Q, Qt::ControlModifier);
        else
            w->OnExitAfterRun();
        // New, open and recent use one wording of the question, and the closing commands the
        // other. value(0) yields an empty string instead of failing when no box was shown.
        QCOMPARE(w.boxes.seen.value(0), QString::fromUtf8(command == "new" || command == "open" || command == "recent"
                                                              ? "Frage|Skript wurde geändert. Speichern?"
                                                              : "Frage|Das Skript wurde geändert. Speichern?"));

        if (readOnlyDisk) {
            QCOMPARE(w.boxes.seen.size(), 2);
            // On the read-only disk, a second note reports the failed write with the path and
            // reason.
            QCOMPARE(w.boxes.seen[1], "Notiz|Fehler " + QString::fromStdString(path) +
                                          QString::fromUtf8(": Der Datenträger ist schreibgeschützt"));
        } else {
            // Without a path, exactly one save-as dialog was shown and then cancelled.
            QCOMPARE(w.dialogs.saveCalls.size(), 1);
        }
        QCOMPARE(w->RichEdit1->toPlainText(), QString("getippt"));
        // The path is unchanged: the read-only file, or still empty after New.
        QCOMPARE(w->scriptPath, path);
        QVERIFY(w->modified);
        // No open dialog follows the failed save, and no exit is requested.
        QVERIFY(w.dialogs.openCalls.isEmpty());
        QVERIFY(w.exits.isEmpty());
        QVERIFY(w->isVisible());
        if (readOnlyDisk)
            QCOMPARE(ReadFile(QString::fromStdString(path)), std::string("alt"));
    }

    void fullDiskLeavesTheOldFileWhole()
    {
        SmallFilesystem disk(64 * 1024);
        if (!disk.mounted())
            QSKIP(SmallFilesystem::skipReason());
        const std::string old = "print(\"alt\")\r\n";
        QString path = QString::fromStdString(disk.path() + "voll.skl");
        WriteFile(path, old);
        // Mode 0640 is set so the last check can show that the replaced file keeps it.
        QVERIFY(::chmod(path.toLocal8Bit().constData(), 0640) == 0);
        Window w;
        w.show();
        std::string native = path.toStdString();
        w->OpenScript(&native);
        // From here on nothing more fits on the small disk.
        disk.fill();
        // 8192 characters plus a line end, too much for the full disk.
        const QString pasted = QString(8192, QChar('x')) + "\n";
        w->RichEdit1->setPlainText(pasted + "print(\"alt\")\n");
        w.boxes.seen.clear();

        QVERIFY(!w->Skriptspeichern1Click());
        QCOMPARE(w.boxes.seen, QStringList{"Notiz|Fehler " + path +
                                           QString::fromUtf8(": Kein freier Platz auf dem Datenträger")});
        // The old content is still whole after the failed save.
        QCOMPARE(ReadFile(path), old);
        QVERIFY(w->modified);
        // Nothing half written is left beside it, nor a new file that did not fit.
        QVERIFY(!w->SaveScriptFile(disk.path() + "neu.skl"));
        QDir dir(QString::fromStdString(disk.path()));
        // Hidden is included so a dot-named leftover would also show. Only the filler and the
        // script may remain.
        QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden), (QStringList{"filler", "voll.skl"}));

        // With room again the save goes through and the file keeps its permissions.
        QVERIFY(QFile::remove(dir.filePath("filler")));
        QVERIFY(w->Skriptspeichern1Click());
        // The pasted line comes first with CR LF, then the old line, which already ended in CR LF.
        QCOMPARE(ReadFile(path), std::string(8192, 'x') + "\r\n" + old);
        // Mode 0640 shows as read and write for owner and user, and read for the group.
        QCOMPARE(QFileInfo(path).permissions() & 0x7777,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser | QFileDevice::ReadGroup);
    }

    void saveThroughALinkReplacesTheFileItNames()
    {
        WriteFile(file("ziel.skl"), "alt");
        QVERIFY(QFile::link(file("ziel.skl"), file("verweis.skl")));
        auto w = withScript("verweis.skl", "alt");
        (*w)->RichEdit1->setPlainText("neu");
        // The save goes through the symbolic link to its target.
        QVERIFY((*w)->Skriptspeichern1Click());
        // The link is still a link, and the target holds the new text.
        QVERIFY(QFileInfo(file("verweis.skl")).isSymLink());
        QCOMPARE(ReadFile(file("ziel.skl")), std::string("neu"));
    }

    // A save keeps the file what it was: its other name, its attributes,
    // its owner, in places where a new file cannot go or may not replace
    // it; through a dangling link it creates the target; a long name works.
    // First a save that fails (the file size limit stops it) must leave the
    // old content, then one that works must write the new.
    void saveKeepsTheFileWhatItWas()
    {
        const bool root = ::geteuid() == 0;
        constexpr uid_t kUser = 65534, kOther = 65533;
        // The folder must be open to others so a save run as kUser can reach the files.
        QVERIFY(::chmod(QFile::encodeName(files->path()).constData(), 0755) == 0);
        auto owner = [](const QString& path) {
            struct stat st;
            // uid_t(-2) stands for a failed lstat, so a failed check never matches a real owner.
            return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-2);
        };
        auto attribute = [](const QString& path) {
            char value[64];
            ssize_t n = ::getxattr(QFile::encodeName(path).constData(), "user.herkunft", value, sizeof value);
            // An attribute that is missing or unreadable reads as an empty string.
            return n < 0 ? std::string() : std::string(value, size_t(n));
        };
        // a.skl of uid and gid, with mode.
        auto ownedBy = [](uid_t uid, gid_t gid, mode_t mode) {
            return [=](const QString& d) {
                WriteFile(d + "/a.skl", "alt");
                const QByteArray name = QFile::encodeName(d + "/a.skl");
                if (::chown(name.constData(), uid, gid) != 0 || ::chmod(name.constData(), mode) != 0)
                    return QString();
                return d + "/a.skl";
            };
        };
        auto group = [](const QString& path) {
            struct stat st;
            return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_gid : gid_t(-2);
        };
        // `make` creates the file and returns the name to save to, or "" when this file system
        // cannot set it up. `checked` names the file whose content must change, and `kept` tests
        // the property the save must preserve.
        struct Case {
            const char* name;
            bool asUser;  // saved by another user than the file's owner (needs root)
            mode_t folderMode;
            std::function<QString(const QString& dir)> make;  // the place; the name to save to, "" if impossible
            QString checked;                                  // the file whose content is checked
            std::function<bool(const QString& dir)> kept;
        };
        const Case cases[] = {
            {"hard link", false, 0755,
             [](const QString& d) {
                 WriteFile(d + "/a.skl", "alt");
                 ::link(QFile::encodeName(d + "/a.skl").constData(), QFile::encodeName(d + "/b.skl").constData());
                 return d + "/a.skl";
             },
             "b.skl", [](const QString& d) { return ReadFile(d + "/a.skl") == ReadFile(d + "/b.skl"); }},
            {"user attribute", false, 0755,
             [](const QString& d) {
                 WriteFile(d + "/a.skl", "alt");
                 // Not every file system keeps them.
                 if (::setxattr(QFile::encodeName(d + "/a.skl").constData(), "user.herkunft", "Kunde", 5, 0) != 0)
                     return QString();
                 return d + "/a.skl";
             },
             "a.skl", [&](const QString& d) { return attribute(d + "/a.skl") == "Kunde"; }},
            {"root's file in a folder the user may not write", true, 0755, ownedBy(0, 0, 0666), "a.skl",
             [&](const QString& d) { return owner(d + "/a.skl") == 0; }},
            {"root's file in a folder the user may write", true, 0777, ownedBy(0, 0, 0666), "a.skl",
             [&](const QString& d) { return owner(d + "/a.skl") == 0; }},
            {"another user's file in a sticky folder", true, 01777, ownedBy(kOther, kOther, 0666), "a.skl",
             [&](const QString& d) { return owner(d + "/a.skl") == kOther; }},
            {"own file of a group the user is not in", true, 0777, ownedBy(kUser, 0, 0664), "a.skl",
             [&](const QString& d) { return group(d + "/a.skl") == 0 && owner(d + "/a.skl") == kUser; }},
            {"dangling link", false, 0755,
             [](const QString& d) {
                 // The link's target is relative, so it resolves to ziel.skl in the same folder,
                 // which does not exist yet.
                 QFile::link("ziel.skl", d + "/verweis.skl");
                 return d + "/verweis.skl";
             },
             "ziel.skl", [](const QString& d) { return QFileInfo(d + "/verweis.skl").isSymLink(); }},
            {"250-byte name", false, 0755,
             [](const QString& d) {
                 // 246 'n' plus ".skl" makes a 250-byte file name.
                 const QString name = d + "/" + QString(246, 'n') + ".skl";
                 WriteFile(name, "alt");
                 return name;
             },
             QString(246, 'n') + ".skl", [](const QString&) { return true; }},
        };
        for (const Case& c : cases) {
            // Cases that save as another user need root to change uid, and are skipped otherwise.
            if (c.asUser && !root) {
                qWarning("%s: needs root to save as another user", c.name);
                continue;
            }
            const QString dir = file(c.name);
            QVERIFY(QDir().mkpath(dir));
            const std::string path = c.make(dir).toStdString();
            if (path.empty()) {
                qWarning("%s: not possible on this file system", c.name);
                continue;
            }
            // The folder mode is set only after `make`, so `make` could still write into the
            // folder.
            QVERIFY(::chmod(QFile::encodeName(dir).constData(), c.folderMode) == 0);
            const QString checked = dir + "/" + c.checked;
            const bool existed = QFileInfo::exists(checked);
            const uid_t user = c.asUser ? kUser : uid_t(-1);

            // 8192 bytes under a 4096-byte file limit: the save must fail and report 1.
            QCOMPARE(SaveInChild(path, std::string(8192, 'x'), user, 4096), 1);
            // After the failure, an existing file must still read "alt", and a missing one must
            // still be missing.
            QVERIFY2(existed ? ReadFile(checked) == "alt" : !QFileInfo::exists(checked), c.name);
            QVERIFY2(c.kept(dir), c.name);
            // At most two entries, the file and a hard link's second name, so no temporary file
            // was left behind.
            QVERIFY2(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System).size() <= 2, c.name);

            // Five bytes with no limit must go through.
            QVERIFY2(SaveInChild(path, "neu\r\n", user, 0) == 0, c.name);
            QVERIFY2(ReadFile(checked) == "neu\r\n", c.name);
            QVERIFY2(c.kept(dir), c.name);
            // The folder is opened again for the next case.
            QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
        }
    }

    // A file written in place on a full disk: the save stops before the old
    // content is touched, and goes through once there is room.
    void fullDiskKeepsALinkedFileWhole()
    {
        SmallFilesystem disk(64 * 1024);
        if (!disk.mounted())
            QSKIP(SmallFilesystem::skipReason());
        const QString a = QString::fromStdString(disk.path() + "a.skl"), b = QString::fromStdString(disk.path() + "b.skl");
        WriteFile(a, "alt");
        // A second name for the same file makes it one that is written in place.
        QVERIFY(::link(QFile::encodeName(a).constData(), QFile::encodeName(b).constData()) == 0);
        disk.fill();
        // Limit 0 means no file size limit, so only the full disk stops the 16384 bytes.
        QCOMPARE(SaveInChild(a.toStdString(), std::string(16384, 'x'), uid_t(-1), 0), 1);
        // The other name still shows the old content.
        QCOMPARE(ReadFile(b), std::string("alt"));
        QVERIFY(QFile::remove(QString::fromStdString(disk.path() + "filler")));
        // With the filler removed the same save fits, and both names show it.
        QCOMPARE(SaveInChild(a.toStdString(), std::string(16384, 'x'), uid_t(-1), 0), 0);
        QCOMPARE(ReadFile(b), std::string(16384, 'x'));
    }

    // A pipe has no content to keep and no offsets: the save writes into it.
    void saveIntoAPipeWritesThrough()
    {
        const std::string fifo = nfile("rohr.skl");
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        std::string got;
        std::thread reader([&] {
            // Opening a FIFO for reading blocks until a writer opens it, so the save and this
            // reader meet at the open.
            int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
            char buf[256];
            ssize_t n;
            // The loop reads until end of file, which comes when the writer closes its end.
            while (fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0)
                got.append(buf, size_t(n));
            if (fd >= 0)
                ::close(fd);
        });
        std::string error;
        const bool written = WriteScriptFile(fifo, "neu\r\n", error);
        reader.join();
        // On failure, the save's error text is shown with the check.
        QVERIFY2(written, error.c_str());
        QCOMPARE(got, std::string("neu\r\n"));
    }

    // The question goes by the name that is written, ".skl" appended.
    void saveAsAsksBeforeReplacing_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");  // 0: no question expected
        QTest::addColumn<bool>("replaced");
        QTest::newRow("free name") << QStringList{} << "b" << 0 << true;
        // A file named "b" exists, but the save writes "b.skl", which is free, so nothing is
        // asked.
        QTest::newRow("typed name taken, written one free") << QStringList{"b"} << "b" << 0 << true;
        QTest::newRow("written name taken, no") << QStringList{"b.skl"} << "b" << int(IDNO) << false;
        QTest::newRow("written name taken, yes") << QStringList{"b.skl"} << "b" << int(IDYES) << true;
        // A name typed with its extension is asked about just the same.
        QTest::newRow("with its extension, no") << QStringList{"b.skl"} << "b.skl" << int(IDNO) << false;
    }
    void saveAsAsksBeforeReplacing()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        for (const QString& name : existing)
            WriteFile(files->filePath(name), "fremd");
        auto w = withScript("eigen.skl", "eigen");
        (*w)->RichEdit1->setPlainText("neu");
        w->boxes.seen.clear();
        // An answer is queued only where a question is expected.
        if (answer)
            w->boxes.answers = {answer};
        w->dialogs.saveAnswers = {files->filePath(typed)};

        // Save As returns whether the file was written.
        QCOMPARE((*w)->Speichernunter1Click(), replaced);
        QStringList expectedBoxes;
        if (answer)
            expectedBoxes << "Frage|Die Datei " + file("b.skl") + QString::fromUtf8(" existiert bereits. Soll sie ersetzt werden?");
        QCOMPARE(w->boxes.seen, expectedBoxes);
        QCOMPARE(ReadFile(file("b.skl")), std::string(replaced ? "neu" : "fremd"));
        // The script's path changes only when the file was replaced.
        QCOMPARE((*w)->scriptPath, replaced ? nfile("b.skl") : nfile("eigen.skl"));
        QCOMPARE((*w)->modified, !replaced);
        // Files other than b.skl stay untouched.
        for (const QString& name : existing)
            if (name != "b.skl")
                QCOMPARE(ReadFile(files->filePath(name)), std::string("fremd"));
    }

    void recentScripts()
    {
        Window w;
        w.show();
        auto open = [&](const char* name) {
            // Each file contains its own name, so the editor shows which one was opened.
            WriteFile(file(name), name);
            std::string p = nfile(name);
            w->OpenScript(&p);
        };
        auto captions = [&] {
            QStringList c;
            for (unsigned i = 0; i < w->history->Count(); ++i) {
                QAction* a = w->history->Item(i);
                // The folder prefix is removed, leaving the file name and the shortcut.
                c << a->text().remove(files->path() + "/") + " " + a->shortcut().toString();
            }
            return c;
        };
        open("a.skl");
        open("b.skl");
        open("a.skl");
        // Opening a.skl again moves it to the top instead of adding a second entry.
        QCOMPARE(captions(), (QStringList{"a.skl Ctrl+1", "b.skl Ctrl+2"}));
        open("c.skl");
        open("d.skl");
        // Newest first, each with Ctrl plus its place.
        QCOMPARE(captions(), (QStringList{"d.skl Ctrl+1", "c.skl Ctrl+2", "a.skl Ctrl+3", "b.skl Ctrl+4"}));
        // The items sit right below the separator after "B&eenden", in list order.
        QList<QAction*> menu = w->Datei1->actions();
        // The separator is the sixth menu item. The four entries follow it, at places six to nine.
        QVERIFY(menu[5]->isSeparator());
        QCOMPARE(menu[6], w->history->Item(0));
        QCOMPARE(menu[9], w->history->Item(3));

        open("a.skl");  // the third moves to the top
        QCOMPARE(captions(), (QStringList{"a.skl Ctrl+1", "d.skl Ctrl+2", "c.skl Ctrl+3", "b.skl Ctrl+4"}));
        QAction* oldest = w->history->Item(3);
        // "A.skl" is a different path from "a.skl", so it becomes a new entry. With four entries
        // already, the oldest, b.skl, is dropped from both list and menu.
        open("A.skl");  // a different path; the oldest leaves the menu
        QCOMPARE(captions(), (QStringList{"A.skl Ctrl+1", "a.skl Ctrl+2", "d.skl Ctrl+3", "c.skl Ctrl+4"}));
        QVERIFY(!w->Datei1->actions().contains(oldest));

        // Choosing an entry while modified and answering Yes saves the text
        // into its own file, never into the chosen one.
        w->RichEdit1->setPlainText("geändert");
        w.boxes.answers = {IDYES};
        // Item 3 is c.skl. Yes saves the modified text first.
        w->history->Item(3)->trigger();
        // The text goes into the current script, A.skl, written as Windows-1252.
        QCOMPARE(ReadFile(file("A.skl")), std::string("ge\xE4ndert"));
        QCOMPARE(ReadFile(file("c.skl")), std::string("c.skl"));
        QCOMPARE(w->RichEdit1->toPlainText(), QString("c.skl"));
        // The chosen script is loaded and moves to the top.
        QCOMPARE(captions().first(), QString("c.skl Ctrl+1"));

        // An entry whose file is gone: the open's error, the entry stays.
        QFile::remove(file("d.skl"));
        w.boxes.seen.clear();
        // After that, item 3 is d.skl, whose file was just removed.
        w->history->Item(3)->trigger();
        QCOMPARE(w.boxes.seen.size(), 1);
        QCOMPARE(w.boxes.seen[0], "Notiz|Die Datei " + file("d.skl") +
                                      QString::fromUtf8(" kann nicht geöffnet werden: Datei oder Ordner nicht gefunden"));
        // The failed open keeps the list at four entries.
        QCOMPARE(w->history->Count(), size_t(4));
    }

    void recentScriptsAreStoredAtClose()
    {
        {
            // The block ends the window's life before the stored settings are read.
            Window w;
            w.show();
            // "&" marks a shortcut letter in menu text, so a path containing it is part of the
            // check.
            for (const char* n : {"1.skl", "2.skl", "a&b.skl"}) {
                WriteFile(file(n), n);
                std::string p = nfile(n);
                w->OpenScript(&p);
            }
            // The close goes through without a question, because each open left nothing modified.
            w->close();
            QCOMPARE(w.exits.size(), 1);
        }
        platform::AppSettings s = platform::LoadAppSettingsReadOnly();
        // The list is stored newest first.
        QCOMPARE(s.history, (std::vector<std::string>{nfile("a&b.skl"), nfile("2.skl"), nfile("1.skl")}));
        Window again;
        again.show();
        QCOMPARE(again->history->Get(0), nfile("a&b.skl"));
        // A path with "&" opens whole.
        again->history->Item(0)->trigger();
        // The whole file name, "&" included, is its content, so the full path was opened.
        QCOMPARE(again->RichEdit1->toPlainText(), QString("a&b.skl"));
    }
};

// QTEST_MAIN builds the application and runs every private slot as a test.
QTEST_MAIN(ScriptFilesTest)
#include "moc_window_test.cpp"
#include "test_script_files.moc"
