// How a script file loads into the window's editor: the time from the open
// command to the first painted page, the time to go to its end and paint
// there, the time per character typed there, and the peak resident memory. The peer is a bare plain-text editor
// given the same file's text (read and decoded the same way). One shape
// and one side per process, so the peak is that load's own.
//
//   bench_editor_load window|plain FILE
//
// bench/editor_load.sh makes the files, runs both sides and prints ratios.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "editor/main_window.h"
#include "editor/qt_text.h"
#include "editor/zp_rich_edit.h"
#include "platform/script_text.h"

namespace {

long PeakMb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    return -1;
}

// Paints the pane as the screen would, with the events that led there.
void Paint(QPlainTextEdit* pane)
{
    QCoreApplication::processEvents();
    pane->viewport()->grab();
    QCoreApplication::processEvents();
}

// Goes to the end of the text and paints there.
double ToEnd(QPlainTextEdit* pane)
{
    QElapsedTimer t;
    t.start();
    pane->moveCursor(QTextCursor::End);
    pane->ensureCursorVisible();
    Paint(pane);
    return t.nsecsElapsed() / 1e6;
}

// Types characters at the end, each painted: milliseconds per character.
double Typing(QPlainTextEdit* pane)
{
    constexpr int kKeys = 20;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kKeys; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(pane, &press);
        QApplication::sendEvent(pane, &release);
        Paint(pane);
    }
    return t.nsecsElapsed() / 1e6 / kKeys;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "window") && std::strcmp(argv[1], "plain"))) {
        std::fprintf(stderr, "usage: %s window|plain FILE\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string path = argv[2];
    const long before = PeakMb();
    QElapsedTimer t;
    double loadMs = 0, endMs = 0, keyMs = 0;
    if (!std::strcmp(argv[1], "window")) {
        QTemporaryDir registry;
        qputenv("SKIMLARK_REGISTRY_DIR", registry.path().toUtf8());
        TForm1 w{QStringList{}};
        w.boxFunction = [](const QString& text, const QString&, int) {
            std::fprintf(stderr, "note: %s\n", text.toUtf8().constData());
            return int(IDOK);
        };
        // The script the window opens at its start is not there.
        w.openFileDialog = [](const QString&, const QString&, const QString&) { return QString(); };
        w.syntaxColouring = true;
        w.resize(900, 700);
        w.show();
        QCoreApplication::processEvents();
        t.start();
        w.OpenScript(&path);
        Paint(w.RichEdit1);
        loadMs = t.nsecsElapsed() / 1e6;
        endMs = ToEnd(w.RichEdit1);
        keyMs = Typing(w.RichEdit1);
    } else {
        QPlainTextEdit pane;
        pane.setLineWrapMode(QPlainTextEdit::NoWrap);
        pane.resize(900, 700);
        pane.show();
        QCoreApplication::processEvents();
        t.start();
        QString text;
        {
            std::ifstream in(path, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::u16string u = platform::ScriptToUtf16(bytes, platform::DetectScriptEncoding(bytes));
            text = QString(reinterpret_cast<const QChar*>(u.data()), qsizetype(u.size()));
        }
        pane.setPlainText(std::exchange(text, QString()));
        Paint(&pane);
        loadMs = t.nsecsElapsed() / 1e6;
        endMs = ToEnd(&pane);
        keyMs = Typing(&pane);
    }
    std::printf("%s load_ms=%.0f end_ms=%.0f key_ms=%.1f peak_mb=%ld start_mb=%ld\n", argv[1], loadMs, endMs, keyMs,
                PeakMb(), before);
    return 0;
}
