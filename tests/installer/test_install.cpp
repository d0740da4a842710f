// The install sequence on a real installer (the built Setup program with an
// archive appended): copies, extraction, shortcuts, uninstall entry, the
// switches and the licence page, in-process and as a separate program.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <unistd.h>
#include <unzip.h>

#include "installer/licence_form.h"
#include "installer/payload_header.h"
#include "installer/payload_writer.h"
#include "installer/setup_form.h"
#include "installer/setup_mode.h"
#include "installer/uninstall_form.h"
#include "installer_fixture.h"
#include "platform/registry.h"

using namespace installer;

namespace {

// Shell script used as the installed program: run, it writes "started" into started.txt in its own
// folder, so a started.txt that appears in the target folder shows that the install launched the
// program.
const char* const kScript = "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.txt\"\n";
// Uninstall key under LocalMachine that a finished install must create and that a failed install
// or an uninstall must leave absent.
const char* const kUninstallKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Skimlark";

// A file below folder by a path that may be longer than the system takes
// whole, read level by level; "" when it cannot be read.
std::string ReadBelow(const QString& folder, const std::string& relative)
{
    // Opens each level with openat relative to the one before, so no single path handed to the
    // system is longer than one name. For "a/b/c.txt" it opens folder, then a, then b, then c.txt.
    int dir = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t pos = 0;
    // dir is tested before find, so a level that fails to open stops the walk. pos moves past each
    // slash, and the part after the last slash is kept back for the file itself.
    for (size_t slash; dir >= 0 && (slash = relative.find('/', pos)) != std::string::npos; pos = slash + 1) {
        int next = openat(dir, relative.substr(pos, slash - pos).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(dir);
        dir = next;
    }
    // A failed level gives the empty string; callers compare with non-empty content, so this reads
    // as a mismatch.
    if (dir < 0)
        return {};
    // The last directory descriptor is closed whether or not the file opens.
    int fd = openat(dir, relative.substr(pos).c_str(), O_RDONLY | O_CLOEXEC);
    close(dir);
    std::string text;
    char block[256];
    // Reads in 256-byte blocks until end of file or an error; after an error, whatever was read so
    // far is returned.
    for (ssize_t n; fd >= 0 && (n = read(fd, block, sizeof block)) > 0;)
        text.append(block, size_t(n));
    if (fd >= 0)
        close(fd);
    return text;
}

}  // namespace

// Each test gets a fresh private home and a freshly built installer from init; cleanup puts back
// the working folder and drops the home.
class InstallTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateHome> home;
    // Saved in init and restored in cleanup because several tests change the working folder to
    // test relative targets.
    QString oldCwd;
    // Path of the installer under test. A test may point it elsewhere; init rebuilds it, so the
    // change lasts only for that test.
    QString installer;  // the built installer file
    // Bytes of the appended zip; the installed setup.zip must equal a CR LF followed by these
    // bytes.
    QByteArray archive;

    QString homePath(const QString& rel) const { return home->path() + "/" + rel; }

    // Builds a zip (a root entry, the program script, a help folder and page) and appends it with
    // the given header text to the built Setup program. The tests show the header's last "|" field
    // ending up as licenceTextNo.
    void makeInstaller(const std::string& header)
    {
        // Each entry gives name, content and, where present, a folder flag.
        QVERIFY(MakeZip(homePath("app.zip"), {{"/", "", true},
                                              {"skimlark", kScript},
                                              {"help/", "", true},
                                              {"help/index.htm", "<p>Hilfe</p>"}}));
        // Read back so later comparisons with setup.zip use the exact bytes written.
        archive = ReadAll(homePath("app.zip"));
        installer = homePath("Setup-Skimlark");
        // AppendPayload returns an error text, and the empty string means success.
        QCOMPARE(QString::fromStdString(AppendPayload(SKIMLARK_SETUP_BIN, homePath("app.zip").toStdString(),
                                                      installer.toStdString(), header)),
                 QString());
    }

    // Builds the setup window for the given switches, with the installer path as the program's own
    // file, sets pauseMs to 0, and shows the window before handing it over.
    std::unique_ptr<SetupForm> form(const QStringList& args)
    {
        auto f = std::make_unique<SetupForm>(args, installer.toStdString());
        f->pauseMs = 0;
        f->show();
        return f;
    }

    // The installer as make-installer builds it from an archive of these bytes.
    void makeInstallerWithTool(const QByteArray& zip, const QString& header)
    {
        // Also keeps archive in step, so setup.zip comparisons match this zip rather than init's.
        QVERIFY(WriteAll(homePath("app.zip"), zip));
        archive = zip;
        QProcess tool;
        // Runs make-installer as its own process with the Setup program, the zip, the output path
        // (the installer member set by init) and the header. The 60-second wait allows for the
        // 100,000-entry archive.
        tool.start(SKIMLARK_MAKE_INSTALLER_BIN, {SKIMLARK_SETUP_BIN, homePath("app.zip"), installer, header});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
    }

    // Runs the uninstaller that the install left in target; its status texts.
    std::vector<std::string> uninstall(const QString& target)
    {
        // The uninstaller runs from the setup.exe copy in the target, with the /u switch naming
        // the product. askFeedback is replaced by a no-op so no extra window has to be answered.
        UninstallForm u({"/uSkimlark"}, (target + "/setup.exe").toStdString());
        u.askFeedback = [] {};
        u.show();
        // Made before the click so it records every status text the uninstall shows.
        StatusRecorder status;
        u.Button2->click();
        u.close();
        return status.texts;
    }

private slots:
    // The working folder is saved before the new home exists. Every test starts from an installer
    // whose header ends in 0 in its last field.
    void init()
    {
        oldCwd = QDir::currentPath();
        home = std::make_unique<PrivateHome>();
        makeInstaller("Skimlark skimlark|Hinweis des Herstellers|https://www.skimlark.example/|101|0");
    }
    void cleanup()
    {
        // The working folder may lie inside the home, so it is restored before the home is
        // removed.
        QDir::setCurrent(oldCwd);
        home.reset();
    }

    void installsFilesShortcutsAndUninstallEntry()
    {
        BoxRecorder boxes;
        const QString target = homePath("Programme/Skimlark");
        // Only the parent is made, so the install creates the target itself and lists it as "./".
        QVERIFY(QDir().mkpath(homePath("Programme")));
        auto f = form({"-directory", target});
        // Title and Label3 come from the appended header; the field shows the -directory value
        // unchanged.
        QCOMPARE(f->windowTitle(), QString("Skimlark - Setup V 1.10.0"));
        QCOMPARE(f->Label3->text(), QString("Hinweis des Herstellers"));
        QCOMPARE(f->Edit1->text(), target);
        // Both shortcut boxes checked: a desktop entry and an applications entry are expected
        // below.
        f->CheckBox1->setChecked(true);
        f->CheckBox2->setChecked(true);
        // valueChanged fires only on a change, so each step shows up once in the spy.
        QSignalSpy progress(f->ProgressBar1, &QProgressBar::valueChanged);

        // Delivering the posted start message by hand runs the whole install before the checks.
        f->Button2->click();  // no licence page: the start message is posted
        QCoreApplication::sendPostedEvents(f.get(), WM_START_INSTALL);

        // On failure, the text of the first message box is given as the reason.
        QVERIFY2(boxes.boxes.empty(), boxes.boxes.empty() ? "" : boxes.boxes[0].text.c_str());
        QCOMPARE(f->Label2->text(), QString("Installation fertig."));
        QVERIFY(!f->Button2->isEnabled());
        QList<int> positions;
        for (const auto& call : progress)
            positions << call.at(0).toInt();
        // Four small steps to 10, then 30 to 90 in steps of 20, then 94 to 100.
        QCOMPARE(positions, (QList<int>{4, 6, 8, 10, 30, 50, 70, 90, 94, 96, 98, 100}));

        // The archive part (with the CR LF behind the "$") and the whole installer.
        QCOMPARE(ReadAll(target + "/setup.zip"), "\r\n" + archive);
        // setup.exe is the whole installer, kept executable so the uninstall string can run it.
        QCOMPARE(ReadAll(target + "/setup.exe"), ReadAll(installer));
        QVERIFY(QFileInfo(target + "/setup.exe").isExecutable());
        // The header can still be read from the copy: "Skimlark skimlark|" is 8 + 1 + 8 + 1 = 18
        // characters.
        QCOMPARE(ReadPayloadHeader((target + "/setup.exe").toStdString()).headerText.substr(0, 18),
                 std::string("Skimlark skimlark|"));
        QCOMPARE(ReadAll(target + "/skimlark"), QByteArray(kScript));
        QVERIFY(QFileInfo(target + "/skimlark").isExecutable());
        QCOMPARE(ReadAll(target + "/help/index.htm"), QByteArray("<p>Hilfe</p>"));
        // "./" stands for the target the install made, then every archive entry in archive order,
        // with folders ending in "/".
        QCOMPARE(ReadAll(target + "/files.lst"), QByteArray("./\nskimlark\nhelp/\nhelp/index.htm\n"));

        // Both shortcut files must carry the entry header, the Name line and an Exec line that
        // quotes the absolute program path.
        for (const QString& link : {homePath("Schreibtisch/Skimlark.desktop"), homePath("data/applications/Skimlark.desktop")}) {
            QByteArray entry = ReadAll(link);
            QVERIFY2(entry.startsWith("[Desktop Entry]\n"), qPrintable(link));
            QVERIFY(entry.contains("\nName=Skimlark\n"));
            QVERIFY(entry.contains("\nExec=\"" + QFile::encodeName(target) + "/skimlark\"\n"));
        }

        // Read-only open under LocalMachine. The uninstall string is the setup.exe copy followed
        // by the /u switch with the product name.
        platform::TRegistry reg(platform::KEY_READ, platform::Hive::LocalMachine);
        QVERIFY(reg.OpenKeyReadOnly(kUninstallKey));
        QCOMPARE(QString::fromStdString(reg.ReadString("DisplayName")), QString("Skimlark"));
        QCOMPARE(QString::fromStdString(reg.ReadString("UninstallString")), target + "/setup.exe /uSkimlark");
    }

    // A folder whose parent is missing fails cleanly; after the folder is
    // mended a second start installs.
    void failedStartCanBeRepeated()
    {
        BoxRecorder boxes;
        // Neither "missing" nor "deeper" exists, and the install does not make missing parents.
        auto f = form({"-directory", homePath("missing/deeper")});
        f->RunInstall();
        // The failure comes at copying the archive. Progress stays at 0 and Button2 is enabled
        // again, so the same window can start once more.
        QCOMPARE(boxes.texts(), std::vector<std::string>{"Cannot open setup.zip or setup.zip.zip\n"});
        QCOMPARE(f->Label2->text(), QString("Abbruch nach Fehler."));
        QCOMPARE(f->ProgressBar1->value(), 0);
        QVERIFY(f->Button2->isEnabled());
        // Nothing is left behind, not even the parent, and no uninstall key.
        QVERIFY(!QFile::exists(homePath("missing")));
        platform::TRegistry reg(platform::KEY_READ, platform::Hive::LocalMachine);
        QVERIFY(!reg.KeyExists(kUninstallKey));

        QVERIFY(QDir().mkpath(homePath("missing")));
        // A plain file where the target folder should be makes the second start fail the same way.
        QVERIFY(WriteAll(homePath("missing/deeper"), ""));  // a file in the folder's place
        boxes.boxes.clear();
        f->RunInstall();
        QCOMPARE(f->Label2->text(), QString("Abbruch nach Fehler."));
        QVERIFY(boxes.any("Cannot open setup.zip"));

        // The third start meets an existing folder, so "./" is not added, and the list is appended
        // to, not replaced.
        QVERIFY(QFile::remove(homePath("missing/deeper")));
        QVERIFY(QDir().mkpath(homePath("missing/deeper")));
        QVERIFY(WriteAll(homePath("missing/deeper/files.lst"), "left over\n"));
        boxes.boxes.clear();
        f->RunInstall();
        QCOMPARE(f->Label2->text(), QString("Installation fertig."));
        // An earlier install's names stay listed beside this one's.
        QCOMPARE(ReadAll(homePath("missing/deeper/files.lst")), QByteArray("left over\nskimlark\nhelp/\nhelp/index.htm\n"));
        QVERIFY(boxes.boxes.empty());
        // No shortcuts were asked for.
        QVERIFY(!QFile::exists(homePath("Schreibtisch/Skimlark.desktop")));
    }

    // Installers without a usable archive: the plain Setup program (only the
    // compiled default header), one cut off in its archive, one cut right
    // behind its header. Each ends with a message, nothing extracted.
    void brokenPayloadStopsTheInstall_data()
    {
        // Each row names how the installer file is spoiled before the start.
        QTest::addColumn<QString>("which");
        QTest::newRow("no payload") << "plain";
        QTest::newRow("archive cut in half") << "half";
        QTest::newRow("nothing behind the header") << "header";
    }
    void brokenPayloadStopsTheInstall()
    {
        // "plain" swaps in the bare Setup program. Otherwise the file is cut at its end by half
        // the archive or by all of it. With a 400-byte archive, "half" drops the last 200 bytes
        // and "header" drops all 400.
        QFETCH(QString, which);
        QByteArray all = ReadAll(installer);
        if (which == "plain")
            installer = SKIMLARK_SETUP_BIN;
        else
            QVERIFY(WriteAll(installer, all.left(all.size() - (which == "half" ? archive.size() / 2 : archive.size()))));
        BoxRecorder boxes;
        const QString target = homePath("broken");
        auto f = form({"-directory", target});
        if (which == "plain") {
            // Without an appended header the bare program falls back to its compiled defaults:
            // product, exeName and licence text number 3.
            QCOMPARE(f->product, std::string("Skimlark"));
            QCOMPARE(f->exeName, std::string("SkimlarkTest.exe"));
            QCOMPARE(f->licenceTextNo, 3);
        }
        f->RunInstall();
        // All three cases end in the same single message.
        QCOMPARE(boxes.texts(), std::vector<std::string>{"Cannot open setup.zip or setup.zip.zip\n"});
        QCOMPARE(f->Label2->text(), QString("Abbruch nach Fehler."));
        // Only the folder the install made is listed, for the uninstall.
        QCOMPARE(ReadAll(target + "/files.lst"), QByteArray("./\n"));
        // The copies and the list are written before extraction fails, so exactly these three
        // files exist.
        QCOMPARE(QDir(target).entryList(QDir::Files), (QStringList{"files.lst", "setup.exe", "setup.zip"}));
    }

    void folderTextIsChecked()
    {
        BoxRecorder boxes;
        auto f = form({});
        // An empty folder field stops at a message before anything is copied.
        f->Edit1->clear();
        f->RunInstall();
        QCOMPARE(boxes.texts(), std::vector<std::string>{"Bitte geben Sie ein Installations-Verzeichnis an."});

        // A relative folder counts from where Setup started.
        QVERIFY(QDir::setCurrent(home->path()));
        f->Edit1->setText("rel/Skimlark");
        QVERIFY(QDir().mkpath("rel"));
        f->CheckBox2->setChecked(true);
        f->RunInstall();
        QCOMPARE(f->Label2->text(), QString("Installation fertig."));
        QVERIFY(QFile::exists(homePath("rel/Skimlark/skimlark")));
        // The shortcut carries the resolved absolute path, not the typed relative one.
        QVERIFY(ReadAll(homePath("data/applications/Skimlark.desktop"))
                    .contains("Exec=\"" + QFile::encodeName(homePath("rel/Skimlark/skimlark")) + "\""));
    }

    void switchesSetFolderAndOptions_data()
    {
        // args are the switches, folder the expected field text (relative to the home unless it
        // begins with "/" or "-"), autostart the expected state of CheckBox3.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("autostart");
        // With no "opt" folder in the home, the default target lies under .local/opt.
        QTest::newRow("none") << QStringList{} << ".local/opt/Skimlark" << false;
        QTest::newRow("-autostart alone") << QStringList{"-autostart"} << ".local/opt/Skimlark" << true;
        // A trailing slash is kept in the field as typed.
        QTest::newRow("folder with trailing slash") << QStringList{"-directory", "/srv/x/"} << "/srv/x/" << false;
        // "-directory" takes the next word as the folder even when it is "-autostart", and the
        // autostart option is still set by that same word.
        QTest::newRow("-directory swallows -autostart") << QStringList{"-directory", "-autostart"} << "-autostart" << true;
    }
    void switchesSetFolderAndOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, folder);
        QFETCH(bool, autostart);
        BoxRecorder boxes;
        auto f = form(args);
        QCOMPARE(f->Edit1->text(), folder.startsWith('/') || folder.startsWith('-') ? folder : homePath(folder));
        QCOMPARE(f->CheckBox3->isChecked(), autostart);
        // Autostart checks CheckBox3 and disables both CheckBox1 and CheckBox3.
        QCOMPARE(f->CheckBox1->isEnabled(), !autostart);
        QCOMPARE(f->CheckBox3->isEnabled(), !autostart);
        // The posted start goes with the window, untouched.
    }

    // Every absolute folder begins with "/": the folder after "-directory"
    // is never taken for the uninstall or clean-up switch.
    void folderIsNeverASwitch_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("product");
        // Modes are compared as ints so QTEST can fetch them from the table.
        const int install = int(SetupMode::Install), uninstall = int(SetupMode::Uninstall);
        // "/usr" begins like the "/u" uninstall switch and "/data" and "/dev" like the "/d"
        // clean-up switch; as folders after -directory they still mean install with no product.
        QTest::newRow("/usr folder") << QStringList{"-autostart", "-directory", "/usr/local/skimlark"} << install << "";
        QTest::newRow("/data folder") << QStringList{"-directory", "/data/x", "-autostart"} << install << "";
        QTest::newRow("/dev folder") << QStringList{"-directory", "/dev/shm/x"} << install << "";
        QTest::newRow("folder named -directory") << QStringList{"-directory", "-directory", "/usr/x"} << install << "";
        QTest::newRow("uninstall") << QStringList{"/uSkimlark"} << uninstall << "Skimlark";
        // "/uX" is taken as the folder after -directory, and the later "/uSkimlark" alone selects
        // uninstall and gives its product.
        QTest::newRow("uninstall beside a folder") << QStringList{"-directory", "/uX", "/uSkimlark"} << uninstall
                                                   << "Skimlark";
        // "/d" followed by a number and a setup.exe path selects clean-up.
        QTest::newRow("clean-up") << QStringList{"/d", "12", "/tmp/x/setup.exe"} << int(SetupMode::CleanUp) << "";
    }
    void folderIsNeverASwitch()
    {
        QFETCH(QStringList, args);
        std::vector<std::string> list;
        for (const QString& a : args)
            list.push_back(a.toStdString());
        // ChooseMode and UninstallProduct read the switches as std::string; QTEST compares them
        // with the row's columns.
        QTEST(int(ChooseMode(list)), "mode");
        QTEST(QString::fromStdString(UninstallProduct(list)), "product");
    }

    // With a fresh home the default folder is made on the way; a system
    // folder for programs that this user may write to comes first.
    void defaultFolderIsMadeWhenMissing()
    {
        BoxRecorder boxes;
        // With -autostart, construction posts the start message; sending it runs the install and
        // then starts the program.
        auto f = form({"-autostart"});
        const QString target = homePath(".local/opt/Skimlark");
        QCOMPARE(f->Edit1->text(), target);
        // Not even .local exists before the start, so every level of the default target is made on
        // the way.
        QVERIFY(!QFileInfo::exists(homePath(".local")));
        QCoreApplication::sendPostedEvents(f.get(), WM_START_INSTALL);
        QVERIFY2(boxes.boxes.empty(), boxes.boxes.empty() ? "" : boxes.boxes[0].text.c_str());
        QCOMPARE(f->Label2->text(), QString("Installation fertig."));
        QCOMPARE(ReadAll(target + "/help/index.htm"), QByteArray("<p>Hilfe</p>"));
        // The program runs as its own process, so its started.txt is awaited for up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target + "/started.txt"), 10000);

        // Once the home has an "opt" folder, the default target moves into it.
        QVERIFY(QDir().mkpath(homePath("opt")));
        auto g = form({});
        QCOMPARE(g->Edit1->text(), homePath("opt/Skimlark"));
    }

    // A reinstall over a folder in which files and folders were replaced by
    // links, or got second names elsewhere: the links are replaced, nothing
    // outside the folder changes.
    void linksInTheFolderAreReplacedNotFollowed()
    {
        BoxRecorder boxes;
        const QString target = homePath("Programme/Skimlark");
        const QString outside = homePath("fremd");
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QDir().mkpath(outside + "/help"));
        // Files outside the target that the install must leave reading "outside".
        const QStringList kept{"setup.exe", "setup.zip", "skimlark", "files.lst", "help/index.htm", "hart.txt"};
        for (const QString& name : kept)
            QVERIFY(WriteAll(outside + "/" + name, "outside"));
        // Four files and the help folder in the target become symbolic links to the outside
        // copies, and readme.txt a hard link to hart.txt.
        for (const char* name : {"setup.exe", "setup.zip", "skimlark", "files.lst"})
            QVERIFY(QFile::link(outside + "/" + name, target + "/" + name));
        QVERIFY(QFile::link(outside + "/help", target + "/help"));
        QCOMPARE(::link(QFile::encodeName(outside + "/hart.txt").constData(),
                        QFile::encodeName(target + "/readme.txt").constData()), 0);
        // The new archive holds no folder entries; the installer from init is rebuilt with it.
        QVERIFY(MakeZip(homePath("app.zip"), {{"skimlark", kScript}, {"help/index.htm", "<p>Hilfe</p>"},
                                              {"readme.txt", "Lies mich"}}));
        archive = ReadAll(homePath("app.zip"));
        QCOMPARE(AppendPayload(SKIMLARK_SETUP_BIN, homePath("app.zip").toStdString(), installer.toStdString(),
                               "Skimlark skimlark|n|u|101|0"),
                 std::string());

        auto f = form({"-directory", target});
        f->RunInstall();
        QVERIFY2(boxes.boxes.empty(), boxes.boxes.empty() ? "" : boxes.boxes[0].text.c_str());
        QCOMPARE(f->Label2->text(), QString("Installation fertig."));
        // Every outside file, including the hard-linked hart.txt, is unchanged.
        for (const QString& name : kept)
            QCOMPARE(ReadAll(outside + "/" + name), QByteArray("outside"));
        // Each former link is now a real file or folder of its own.
        for (const char* name : {"setup.exe", "setup.zip", "skimlark", "files.lst", "help", "readme.txt"})
            QVERIFY2(!QFileInfo(target + "/" + name).isSymLink(), name);
        QCOMPARE(ReadAll(target + "/setup.exe"), ReadAll(installer));
        QCOMPARE(ReadAll(target + "/setup.zip"), "\r\n" + archive);
        QCOMPARE(ReadAll(target + "/skimlark"), QByteArray(kScript));
        QCOMPARE(ReadAll(target + "/help/index.htm"), QByteArray("<p>Hilfe</p>"));
        QCOMPARE(ReadAll(target + "/readme.txt"), QByteArray("Lies mich"));
        // No "./" because the target already existed; "help/" is listed because the link was
        // replaced by a folder the install made.
        QCOMPARE(ReadAll(target + "/files.lst"), QByteArray("skimlark\nhelp/\nhelp/index.htm\nreadme.txt\n"));
    }

    // Archives whose records claim more than they hold: an entry whose data
    // end before the declared size with a wrong checksum, and an end record
    // that counts fewer entries than the directory holds.
    void lyingArchivesAbort_data()
    {
        QTest::addColumn<QString>("lie");
        QTest::addColumn<QString>("note");
        const QString uncounted = "Fehler im Archiv: Es enthält mehr Einträge, als sein Verzeichnis zählt.\n";
        QTest::newRow("data end early") << "short" << QString("Fehler im Archiv bei skimlark: Prüfsumme stimmt nicht\n");
        QTest::newRow("entries counted short") << "count" << uncounted;
        QTest::newRow("no entries counted") << "none" << uncounted;
    }
    void lyingArchivesAbort()
    {
        QFETCH(QString, lie);
        // For "short", the central record claims 5000 bytes and a checksum that does not match the
        // script.
        ZipEntry program{"skimlark", kScript};
        if (lie == "short") {
            program.declaredSize = 5000;
            program.declaredCrc = 0x12345678;
        }
        // The program sits between two good entries.
        QVERIFY(MakeZip(homePath("app.zip"), {{"help/index.htm", "<p>Hilfe</p>"}, program, {"readme.txt", "r"}}));
        QByteArray zip = ReadAll(homePath("app.zip"));
        // Rewrites the end record's entry count to 1 or 0 while the directory still holds three
        // entries.
        if (lie != "short")
            CountEntriesAs(zip, lie == "count" ? 1 : 0);
        QVERIFY(WriteAll(homePath("app.zip"), zip));
        QCOMPARE(AppendPayload(SKIMLARK_SETUP_BIN, homePath("app.zip").toStdString(), installer.toStdString(),
                               "Skimlark skimlark|n|u|101|0"),
                 std::string());
        BoxRecorder boxes;
        auto f = form({"-directory", homePath("lie")});
        f->RunInstall();
        QFETCH(QString, note);
        // Exactly one message. Progress stays at 0 and no uninstall key exists.
        QCOMPARE(boxes.texts(), std::vector<std::string>{note.toStdString()});
        QCOMPARE(f->Label2->text(), QString("Abbruch nach Fehler."));
        QCOMPARE(f->ProgressBar1->value(), 0);
        platform::TRegistry reg(platform::KEY_READ, platform::Hive::LocalMachine);
        QVERIFY(!reg.KeyExists(kUninstallKey));
    }

    // Archives with ZIP64 end records, as zip tools end them by themselves
    // for more than 65,535 entries: a small one and one of 100,000 entries.
    // Both install behind the CR LF and uninstall without a trace.
    void zip64PayloadsInstallAndUninstall_data()
    {
        QTest::addColumn<int>("entries");
        QTest::newRow("a few entries") << 3;
        QTest::newRow("100,000 entries") << 100000;
    }
    void zip64PayloadsInstallAndUninstall()
    {
        QFETCH(int, entries);
        std::vector<ZipEntry> list{{"skimlark", kScript}};
        // Entries go into folders of 1,000: entry 1234 is "daten/1/f1234.txt".
        for (int i = 0; i < entries; ++i)
            list.push_back({QString("daten/%1/f%2.txt").arg(i / 1000).arg(i).toStdString(), "x", false, 0,
                            2019, 4, 17, 13, 45, 30, true});
        QVERIFY(MakeZip(homePath("big.zip"), list));
        QByteArray zip = ReadAll(homePath("big.zip"));
        // The end records are moved to ZIP64 form for all entries, the program included.
        MoveEndToZip64(zip, list.size());
        makeInstallerWithTool(zip, "Skimlark skimlark|n|u|101|0");

        BoxRecorder boxes;
        const QString target = homePath("gross");
        auto f = form({"-directory", target});
        f->RunInstall();
        QVERIFY2(boxes.boxes.empty(), boxes.boxes.empty() ? "" : boxes.boxes[0].text.c_str());
        QCOMPARE(f->Label2->text(), QString("Installation fertig."));
        QCOMPARE(ReadAll(target + "/setup.zip"), "\r\n" + zip);
        QCOMPARE(ReadAll(target + "/skimlark"), QByteArray(kScript));
        const QByteArray files = ReadAll(target + "/files.lst");
        // The folder itself, the program, the entries, "daten/" and its
        // folders of 1,000.
        QCOMPARE(files.count('\n'), qsizetype(entries + 3 + (entries + 999) / 1000));
        // The last entry is listed last; with 3 entries that is "daten/0/f2.txt".
        QVERIFY(files.endsWith(QString("daten/%1/f%2.txt\n").arg((entries - 1) / 1000).arg(entries - 1).toUtf8()));
        // A sample from the middle: 3 entries give 1 ("daten/0/f1.txt"), and 100,000 give 42857
        // ("daten/42/f42857.txt").
        const int some = entries * 3 / 7;
        QCOMPARE(ReadAll(target + QString("/daten/%1/f%2.txt").arg(some / 1000).arg(some)), QByteArray("x"));

        uninstall(target);
        QVERIFY(boxes.boxes.empty());
        QVERIFY(!QFileInfo::exists(target));
    }

    // Version 1 is running when version 2 is installed over it, and the
    // question about its program file is answered "Abbrechen": the running
    // program is untouched, and the list still names everything either
    // version put there, so the uninstall afterwards removes it all.
    void aCancelledUpdateKeepsEverythingListed()
    {
        // A real executable is needed so version 1 can be started and keep its file busy; it is
        // stored with mode 0755.
        const QByteArray program = ReadAll("/bin/sleep");
        QVERIFY(!program.isEmpty());
        QVERIFY(MakeZip(homePath("v1.zip"), {{"skimlark", program.toStdString(), false, 0755},
                                             {"alt/eins.txt", "1"},
                                             {"conf/", "", true},
                                             {"conf/skimlark.ini", "[a]"}}));
        makeInstallerWithTool(ReadAll(homePath("v1.zip")), "Skimlark skimlark|n|u|101|0");
        const QString target = homePath("Programm");
        BoxRecorder boxes;
        form({"-directory", target})->RunInstall();
        QVERIFY(boxes.boxes.empty());
        QProcess running;
        // Runs for 60 seconds, long enough to cover the second install.
        running.start(target + "/skimlark", {"60"});
        QVERIFY(running.waitForStarted());

        // Version 2 writes "neu/zwei.txt" before the busy program file, and "z.txt" after it.
        QVERIFY(MakeZip(homePath("v2.zip"), {{"neu/zwei.txt", "2"}, {"skimlark", "version 2"}, {"z.txt", "z"}}));
        makeInstallerWithTool(ReadAll(homePath("v2.zip")), "Skimlark skimlark|n|u|101|0");
        // The first question, about the busy program file, is answered with cancel.
        boxes.answers = {IDCANCEL};
        auto f = form({"-directory", target});
        f->RunInstall();
        // Killed only after the install, so the program file stays busy throughout.
        running.kill();
        running.waitForFinished();
        QCOMPARE(f->Label2->text(), QString("Abbruch nach Fehler."));
        // Two messages: the write error that asked the question, then the notice that the install
        // stopped unfinished.
        QCOMPARE(boxes.boxes.size(), size_t(2));
        QVERIFY(boxes.boxes[0].text.rfind("Fehler beim Schreiben von skimlark: Das Programm ist vermutlich", 0) == 0);
        QCOMPARE(boxes.boxes[1].text, std::string("Die Installation wurde unvollst\xC3\xA4ndig abgebrochen."));
        QCOMPARE(ReadAll(target + "/skimlark"), program);
        // Version 1's list, "./" included, is kept, and version 2's entries up to the cancel are
        // added; "z.txt" was never reached.
        QCOMPARE(ReadAll(target + "/files.lst"),
                 QByteArray("./\nskimlark\nalt/\nalt/eins.txt\nconf/\nconf/skimlark.ini\nneu/\nneu/zwei.txt\n"));

        uninstall(target);
        QVERIFY(!QFileInfo::exists(target));
        platform::TRegistry reg(platform::KEY_READ, platform::Hive::LocalMachine);
        QVERIFY(!reg.KeyExists(kUninstallKey));
    }

    // An archive as zip -r -y -fz writes it (ZIP64 fields, a link, a
    // read-only file, a 262-byte path), built into Setup by make-installer:
    // it installs whole, installs again over itself, and the uninstall
    // takes everything back.
    void toolMadeArchiveInstallsAgainAndUninstalls()
    {
        // The archive must come from the zip tool itself, so the test is skipped without it.
        if (!HaveTool("zip"))
            QSKIP("zip is not installed");
        const QString tree = homePath("quelle");
        QString deep = "hilfe";
        // "hilfe" plus four levels of "/" and 47 characters is 5 + 4 × 48 = 197; the page adds 1 +
        // 49 + 15 for 262 bytes.
        for (int i = 0; i < 4; ++i)
            deep += "/" + QString(47, QChar('a' + i));
        const QString page = deep + "/" + QString(49, 'x') + "seite-eins.html";
        QVERIFY(QDir(tree).mkpath(deep));
        QVERIFY(QDir(tree).mkpath("lib"));
        QVERIFY(WriteAll(tree + "/skimlark", kScript));
        // Owner-only permissions, executable, which the install must keep.
        QVERIFY(QFile::setPermissions(tree + "/skimlark", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                              QFileDevice::ExeOwner));
        QVERIFY(WriteAll(tree + "/" + page, "Seite"));
        QVERIFY(WriteAll(tree + "/lib/libfoo.so.1", "ELF"));
        // A relative link inside lib, which the archive stores as a link because of -y.
        QVERIFY(QFile::link("libfoo.so.1", tree + "/lib/libfoo.so"));
        QVERIFY(WriteAll(tree + "/LICENSE", "Lizenz"));
        // Read-only for everyone, so the second install must replace a file it cannot write to.
        QVERIFY(QFile::setPermissions(tree + "/LICENSE", QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                             QFileDevice::ReadOther));
        // -r recurses, -y stores links as links, -fz forces ZIP64 fields, and -q keeps the tool
        // quiet; the tool runs inside the tree so names start at its root.
        QVERIFY(RunTool(tree, "zip", {"-q", "-r", "-y", "-fz", homePath("tool.zip"), "."}));
        makeInstallerWithTool(ReadAll(homePath("tool.zip")), "Skimlark skimlark|n|u|101|0");

        const QString target = homePath("Werkzeug");
        // The second round installs over the first: over the read-only file, the link and the long
        // path.
        for (int round = 0; round < 2; ++round) {
            BoxRecorder boxes;
            auto f = form({"-directory", target});
            f->RunInstall();
            QVERIFY2(boxes.boxes.empty(), boxes.boxes.empty() ? "" : boxes.boxes[0].text.c_str());
            QCOMPARE(f->Label2->text(), QString("Installation fertig."));
        }
        QCOMPARE(ReadAll(target + "/" + page), QByteArray("Seite"));
        // The link still resolves to libfoo.so.1 in the same folder.
        QCOMPARE(QFile::symLinkTarget(target + "/lib/libfoo.so"), QFileInfo(target + "/lib/libfoo.so.1").absoluteFilePath());
        QCOMPARE(ReadAll(target + "/LICENSE"), QByteArray("Lizenz"));
        QVERIFY(!QFileInfo(target + "/LICENSE").permissions().testFlag(QFileDevice::WriteOwner));
        QVERIFY(QFileInfo(target + "/skimlark").isExecutable());

        BoxRecorder boxes;
        const std::vector<std::string> status = uninstall(target);
        QVERIFY(boxes.boxes.empty());
        // The last status text marks the end of the uninstall.
        QCOMPARE(status.back(), std::string("Deinstallation abgeschlossen."));
        QVERIFY(!QFileInfo::exists(target));
    }

    // Entry paths far longer than a line of 1,023 bytes (five folders of
    // 208 bytes; sixteen of 255, over 4,096 bytes), built into Setup by
    // make-installer: the uninstall reads each line of the list whole and
    // takes every level back. A listed name too long for any file system
    // (as an older install may have left it) counts as gone.
    void longListLinesUninstallWhole_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<int>("length");
        // 5 levels of 208 plus a slash each make 1,045, and the file name brings it to 1,054. 16
        // levels of 256 make 4,096, and the name brings it to 4,105.
        QTest::newRow("5 x 208") << 5 << 208;
        QTest::newRow("16 x 255") << 16 << 255;
    }
    void longListLinesUninstallWhole()
    {
        QFETCH(int, levels);
        QFETCH(int, length);
        std::string deep;
        for (int i = 0; i < levels; ++i)
            deep += std::string(size_t(length), char('a' + i)) + "/";
        const std::string file = deep + "datei.txt";
        QVERIFY(file.size() > 1023);
        QVERIFY(MakeZip(homePath("long.zip"), {{"skimlark", kScript}, {file, "tief"}}));
        makeInstallerWithTool(ReadAll(homePath("long.zip")), "Skimlark skimlark|n|u|101|0");
        const QString target = homePath("Lang");
        {
            BoxRecorder boxes;
            auto f = form({"-directory", target});
            f->RunInstall();
            QVERIFY2(boxes.boxes.empty(), boxes.boxes.empty() ? "" : boxes.boxes[0].text.c_str());
            QCOMPARE(f->Label2->text(), QString("Installation fertig."));
        }
        // The 16-level path is longer than a whole path the system opens in one call, so it is
        // read level by level.
        QCOMPARE(ReadBelow(target, file), std::string("tief"));
        // One name of 304 characters and one folder below "alt" with a 300-character name, both
        // too long for a single name; the uninstall must treat them as gone and still finish.
        const std::string impossible = std::string(300, 'n') + ".txt\n" + "alt/" + std::string(300, 'o') + "/\n";
        QVERIFY(WriteAll(target + "/files.lst", ReadAll(target + "/files.lst") + QByteArray::fromStdString(impossible)));

        BoxRecorder boxes;
        const std::vector<std::string> status = uninstall(target);
        QVERIFY2(boxes.boxes.empty(), boxes.boxes.empty() ? "" : boxes.boxes[0].text.c_str());
        QCOMPARE(status.back(), std::string("Deinstallation abgeschlossen."));
        QVERIFY(!QFileInfo::exists(target));
    }

    // A folder is listed as the install's own only when the install made
    // it: the user's file "cfg" where the archive has a folder "cfg", and
    // the user's folder "help", stay the user's, also after the uninstall.
    void onlyFoldersTheInstallMadeAreListed()
    {
        // The entry that cannot be written last, as it stops the install.
        QVERIFY(MakeZip(homePath("app.zip"), {{"skimlark", kScript},
                                              {"help/index.htm", "<p>Hilfe</p>"},
                                              {"neu/a/b.txt", "b"},
                                              {"cfg/skimlark.ini", "[x]"}}));
        // The installer is built from an archive whose last entry has a file where its folder must
        // go.
        makeInstallerWithTool(ReadAll(homePath("app.zip")), "Skimlark skimlark|n|u|101|0");
        const QString target = homePath("Vorhanden");
        // "help" exists before the install and "cfg" is a file, not a folder.
        QVERIFY(QDir().mkpath(target + "/help"));
        QVERIFY(WriteAll(target + "/cfg", "meins"));
        BoxRecorder boxes;
        auto f = form({"-directory", target});
        f->RunInstall();
        // The install stops at the entry under "cfg" with the system's error text.
        QCOMPARE(boxes.texts(), std::vector<std::string>{"Fehler beim Schreiben von cfg/skimlark.ini: Not a directory\n"});
        // No "./" and no "help/" or "cfg/": only "neu/" and "neu/a/" were made by the install.
        QCOMPARE(ReadAll(target + "/files.lst"), QByteArray("skimlark\nhelp/index.htm\nneu/\nneu/a/\nneu/a/b.txt\n"));

        uninstall(target);
        // The user's file and folder survive; what the install made is gone.
        QCOMPARE(ReadAll(target + "/cfg"), QByteArray("meins"));
        QVERIFY(QFileInfo(target + "/help").isDir());
        QVERIFY(!QFileInfo::exists(target + "/neu"));
        QVERIFY(!QFileInfo::exists(target + "/skimlark"));
    }

    // The program file stored in another case than the header names it:
    // the start and the shortcuts use the name it has on disk.
    void programFileKeepsItsSpellingOnDisk()
    {
        // Stored as "SkimLark" while the header names the program "skimlark".
        QVERIFY(MakeZip(homePath("app.zip"), {{"SkimLark", kScript}, {"help/index.htm", "<p>Hilfe</p>"}}));
        QCOMPARE(AppendPayload(SKIMLARK_SETUP_BIN, homePath("app.zip").toStdString(), installer.toStdString(),
                               "Skimlark skimlark|n|u|101|0"),
                 std::string());
        BoxRecorder boxes;
        const QString target = homePath("Programme/Skimlark");
        QVERIFY(QDir().mkpath(homePath("Programme")));
        auto f = form({"-directory", target});
        f->CheckBox1->setChecked(true);
        f->CheckBox2->setChecked(true);
        // CheckBox3 is also set, so the program is started after the install and writes
        // started.txt.
        f->CheckBox3->setChecked(true);
        f->RunInstall();
        QVERIFY2(boxes.boxes.empty(), boxes.boxes.empty() ? "" : boxes.boxes[0].text.c_str());
        QVERIFY(QFileInfo(target + "/SkimLark").isExecutable());
        for (const QString& link : {homePath("Schreibtisch/Skimlark.desktop"), homePath("data/applications/Skimlark.desktop")})
            QVERIFY2(ReadAll(link).contains("\nExec=\"" + QFile::encodeName(target) + "/SkimLark\"\n"), qPrintable(link));
        QTRY_COMPARE_WITH_TIMEOUT(ReadAll(target + "/started.txt"), QByteArray("started\n"), 10000);

        // A second install whose program file cannot be written (the user
        // answers No) starts the one an earlier install left.
        QFile::remove(target + "/started.txt");
        // A folder now takes the stored name, so writing the program fails. A script under a third
        // spelling stays as the only runnable program.
        QFile::remove(target + "/SkimLark");
        QVERIFY(QDir().mkpath(target + "/SkimLark"));
        QVERIFY(WriteAll(target + "/SKIMLARK", kScript));
        QVERIFY(QFile::setPermissions(target + "/SKIMLARK", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The question about the program file is answered no; the install still finishes and
        // started.txt can only come from the script left in place.
        boxes.answers = {IDNO};
        f->RunInstall();
        QCOMPARE(f->Label2->text(), QString("Installation fertig."));
        QTRY_COMPARE_WITH_TIMEOUT(ReadAll(target + "/started.txt"), QByteArray("started\n"), 10000);
    }

    // A leading "~" is the home folder, as in a shell, in the switch and in
    // the folder field alike; "~name" is refused, a "~" further on is an
    // ordinary character.
    void tildeMeansTheHomeFolder_data()
    {
        QTest::addColumn<QString>("typed");
        // "" with typed "~" means the home itself.
        QTest::addColumn<QString>("installed");  // relative to the home; "" when refused
        QTest::newRow("~") << "~" << "";
        QTest::newRow("~/Demo") << "~/Demo" << "Demo";
        QTest::newRow("~/ with a trailing slash") << "~/Demo/" << "Demo";
        QTest::newRow("~name") << "~root/Demo" << "";
        // Relative to the working folder home/arbeit, so "arbeit/~" lands in home/arbeit/arbeit/~.
        QTest::newRow("~ further on") << "arbeit/~" << "arbeit/arbeit/~";
    }
    void tildeMeansTheHomeFolder()
    {
        QFETCH(QString, typed);
        QFETCH(QString, installed);
        // The nested folder is made first and the working folder moved into "arbeit" for the
        // relative row.
        QVERIFY(QDir().mkpath(homePath("arbeit/arbeit")));
        QVERIFY(QDir::setCurrent(homePath("arbeit")));
        BoxRecorder boxes;
        auto f = form({"-directory", typed});
        QCOMPARE(f->Edit1->text(), typed);
        f->RunInstall();
        // Only the "~name" row has no install location and is not "~".
        const bool refused = installed.isEmpty() && typed != "~";
        if (refused) {
            QCOMPARE(boxes.texts(), std::vector<std::string>{
                "Das Installations-Verzeichnis " + typed.toStdString() + " wird nicht unterst\xC3\xBCtzt: Nur \"~\" "
                "und \"~/...\" stehen f\xC3\xBCr das eigene Home-Verzeichnis, \"~Name\" nicht."});
            // A refusal leaves Button2 enabled for another try.
            QVERIFY(f->Button2->isEnabled());
        } else {
            QVERIFY2(boxes.boxes.empty(), boxes.boxes.empty() ? "" : boxes.boxes[0].text.c_str());
            QCOMPARE(f->Label2->text(), QString("Installation fertig."));
            const QString folder = installed.isEmpty() ? home->path() : homePath(installed);
            QCOMPARE(ReadAll(folder + "/help/index.htm"), QByteArray("<p>Hilfe</p>"));
            platform::TRegistry reg(platform::KEY_READ, platform::Hive::LocalMachine);
            QVERIFY(reg.OpenKeyReadOnly(kUninstallKey));
            // cleanPath drops the trailing slash of "~/Demo/", so the uninstall string starts with
            // the plain folder and "/".
            QVERIFY(QString::fromStdString(reg.ReadString("UninstallString")).startsWith(QDir::cleanPath(folder) + "/"));
        }
        // Except for the row whose target lies there, the working folder must gain nothing, no
        // folder literally named "~".
        if (!typed.endsWith("/~"))
            QVERIFY(QDir(homePath("arbeit")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) == QStringList{"arbeit"});
    }

    // A list that cannot be written stops the install instead of leaving
    // files that no uninstall would find.
    void aListThatCannotBeWrittenStopsTheInstall()
    {
        const QString target = homePath("voll");
        // files.lst is a folder with content, so the list cannot be opened as a file.
        QVERIFY(QDir().mkpath(target + "/files.lst/belegt"));
        BoxRecorder boxes;
        auto f = form({"-directory", target});
        f->RunInstall();
        QCOMPARE(boxes.texts(), std::vector<std::string>{"Fehler beim Schreiben von files.lst: Is a directory\n"});
        QCOMPARE(f->Label2->text(), QString("Abbruch nach Fehler."));
        // Nothing is extracted after the list fails, and no uninstall key is written.
        QVERIFY(!QFileInfo::exists(target + "/skimlark"));
        platform::TRegistry reg(platform::KEY_READ, platform::Hive::LocalMachine);
        QVERIFY(!reg.KeyExists(kUninstallKey));
    }

    // Names that zip tools stored in their old code page, without the UTF-8
    // flag, land under their real names and go again with the uninstall.
    void namesWithoutTheUtf8FlagInstallAndUninstall()
    {
        // The names are stored as raw bytes without the UTF-8 flag; the install must still put
        // them under the names checked below.
        QVERIFY(MakeZip(homePath("app.zip"), {{"skimlark", kScript}, {"\x9a" "bersicht.txt", "u"},
                                              {"Gr\x94\xe1" "e/ma\xe1.txt", "m"}}));
        QCOMPARE(AppendPayload(SKIMLARK_SETUP_BIN, homePath("app.zip").toStdString(), installer.toStdString(),
                               "Skimlark skimlark|n|u|101|0"),
                 std::string());
        BoxRecorder boxes;
        const QString target = homePath("cp437");
        auto f = form({"-directory", target});
        // Made before the run so it holds every status text, the "Extracting" lines included.
        StatusRecorder status;
        f->RunInstall();
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(status.texts.back(), std::string("Installation fertig."));
        QVERIFY(status.any("Extracting \xC3\x9C" "bersicht.txt  "));
        QCOMPARE(ReadAll(target + "/Übersicht.txt"), QByteArray("u"));
        QCOMPARE(ReadAll(target + "/Größe/maß.txt"), QByteArray("m"));

        std::vector<std::string> removing = uninstall(target);
        // The uninstall's status texts include the delete line for the converted name.
        QVERIFY(std::find(removing.begin(), removing.end(), "L\xC3\xB6sche \xC3\x9C" "bersicht.txt") != removing.end());
        QVERIFY(!QFileInfo::exists(target));
    }

    void ownFileMissingIsReported()
    {
        BoxRecorder boxes;
        // The own-file path does not exist, so the constructor shows a message and falls back to
        // empty product, icon 1 and licence text 1.
        SetupForm f({}, homePath("gone").toStdString());
        f.pauseMs = 0;
        QCOMPARE(boxes.texts(), std::vector<std::string>{"Open Fehler Modul: No such file or directory"});
        QCOMPARE(f.product, std::string());
        QCOMPARE(f.iconId, 1);
        QCOMPARE(f.licenceTextNo, 1);
        f.show();
        // The run adds a second message and stops at the archive copy step; no applications folder
        // appears in the home.
        f.RunInstall();
        QCOMPARE(boxes.boxes.size(), size_t(2));
        QCOMPARE(f.Label2->text(), QString("ZIP-Archiv kopieren..."));
        QVERIFY(!QFile::exists(homePath("data")));
    }

    void licencePageMustBeAccepted()
    {
        // The header's last field gives licence text 2, so Button2 opens the licence page before
        // the start is posted.
        makeInstaller("Skimlark skimlark|n|u|101|2");
        BoxRecorder boxes;
        const QString target = homePath("lic");
        auto f = form({"-directory", target});
        QCOMPARE(f->licenceTextNo, 2);

        // Queued before the click; it runs from the event loop that is active while the page is
        // open, and pressing Button1 without the tick declines.
        QTimer::singleShot(0, f->licence, [&] { f->licence->Button1->click(); });
        f->Button2->click();
        QCOMPARE(boxes.texts(), std::vector<std::string>{"Die Software kann nicht installiert werden, weil Sie die "
                                                         "Lizenzvereinbarung nicht akzeptiert haben."});
        // The posted start is delivered, yet nothing is installed after the refusal.
        QCoreApplication::sendPostedEvents(f.get(), WM_START_INSTALL);
        QVERIFY(!QFile::exists(target));
        QVERIFY(f->licence->Memo1->toPlainText().startsWith("Lizenzvereinbarung"));

        boxes.boxes.clear();
        // The second time the tick is set and the page closed, which counts as accepted.
        QTimer::singleShot(0, f->licence, [&] {
            f->licence->CheckBox1->setChecked(true);
            f->licence->close();
        });
        f->Button2->click();
        QCoreApplication::sendPostedEvents(f.get(), WM_START_INSTALL);
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(f->Label2->text(), QString("Installation fertig."));
        QVERIFY(QFile::exists(target + "/skimlark"));
    }

    void unknownLicenceTextStillShowsThePage()
    {
        // Unknown values in the two last header fields: the page still opens, after a message
        // about the empty string table.
        makeInstaller("Skimlark skimlark|n|u|999|7");
        BoxRecorder boxes;
        auto f = form({});
        QTimer::singleShot(0, f->licence, [&] { f->licence->close(); });
        f->Button2->click();
        QCOMPARE(boxes.boxes.size(), size_t(2));
        QCOMPARE(boxes.boxes[0].text, std::string("Fehler: 0 Bytes von Stringtable"));
        // The start message the click left posted is dropped so it cannot run after the test.
        QCoreApplication::removePostedEvents(f.get());
    }

    // The installer as the user starts it: installs without a window to
    // answer, starts the program and ends by itself.
    void builtInstallerRunsWithAutostart_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("home") << "home";
        // A folder that begins with "/d", as the clean-up switch does.
        QTest::newRow("folder below /dev") << "/dev/shm";
    }
    void builtInstallerRunsWithAutostart()
    {
        QFETCH(QString, where);
        std::unique_ptr<QTemporaryDir> shm;
        QString target = homePath("auto");
        if (where != "home") {
            if (access(QFile::encodeName(where).constData(), W_OK) != 0)
                QSKIP("no writable folder below /dev");
            // The temporary folder is removed when shm goes out of scope at the end of the test.
            shm = std::make_unique<QTemporaryDir>(where + "/skimlark-XXXXXX");
            QVERIFY(shm->isValid());
            target = shm->filePath("auto");
        }
        QProcess setup;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The separate installer process needs no display with the offscreen platform.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        setup.setProcessEnvironment(env);
        setup.start(installer, {"-directory", target, "-autostart"});
        QVERIFY(setup.waitForStarted());
        // A hanging installer is killed after 30 seconds so the test fails instead of blocking.
        if (!setup.waitForFinished(30000)) {
            setup.kill();
            setup.waitForFinished();
            QFAIL("the installer did not end by itself");
        }
        QCOMPARE(setup.exitCode(), 0);
        QCOMPARE(ReadAll(target + "/setup.zip"), "\r\n" + archive);
        QCOMPARE(ReadAll(target + "/files.lst"), QByteArray("./\nskimlark\nhelp/\nhelp/index.htm\n"));
        QTRY_COMPARE_WITH_TIMEOUT(ReadAll(target + "/started.txt"), QByteArray("started\n"), 10000);
        // -autostart alone makes no shortcuts.
        QVERIFY(!QFile::exists(homePath("Schreibtisch/Skimlark.desktop")));
        QVERIFY(!QFile::exists(homePath("data/applications/Skimlark.desktop")));
        platform::TRegistry reg(platform::KEY_READ, platform::Hive::LocalMachine);
        QVERIFY(reg.OpenKeyReadOnly(kUninstallKey));
        QCOMPARE(QString::fromStdString(reg.ReadString("UninstallString")), target + "/setup.exe /uSkimlark");
    }
};

QTEST_MAIN(InstallTest)
#include "test_install.moc"
