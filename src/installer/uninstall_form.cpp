/*
 * A Qt dialog that runs the uninstall when its start button is clicked and cleans up when it
 * closes. The constructor takes the product from the arguments and ownFile from the given path or
 * the running program, and routes status text into Label2. Button2Click changes into the folder
 * holding ownFile, reads "files.lst" and removes the listed names. When only non-empty folders
 * stay, it deletes the list and "setup.zip" and then shortcuts and registry keys; otherwise it
 * rewrites the list and reports. It sets done and folderMade, which FormClose reads to delete the
 * uninstaller before quitting the application.
 */
#include "installer/uninstall_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "installer/extract.h"
#include "installer/feedback_form.h"
#include "installer/payload_header.h"
#include "installer/setup_mode.h"
#include "installer/setup_ui.h"
#include "installer/uninstall.h"
#include "platform/files.h"

namespace installer {

namespace {

// Rewrites the list to hold only what is still there; when even that
// cannot be written, the old list stays, which names no less.
void KeepListed(const std::string& folder, const std::vector<std::pair<std::string, int>>& left)
{
    // The new list is written beside the old one and renamed over it, so a failed write never
    // leaves a half list.
    const std::string list = folder + "/files.lst", fresh = folder + "/files.lst.neu";
    // The stale temporary file is removed first because "wx" refuses a file that already exists.
    unlink(fresh.c_str());
    FILE* f = std::fopen(fresh.c_str(), "wx");
    if (!f)
        return;
    bool ok = true;
    for (const auto& [name, err] : left)
        ok = ok && std::fprintf(f, "%s\n", name.c_str()) > 0;
    // fclose comes first, so the file is closed even when a write already failed.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(fresh.c_str(), list.c_str()) != 0)
        unlink(fresh.c_str());
}

// One note naming what could not be removed and why.
void ReportLeftOver(const std::vector<std::pair<std::string, int>>& left)
{
    constexpr size_t kShown = 20;
    std::string text = "Folgendes konnte nicht entfernt werden:\n";
    size_t shown = 0, more = 0;
    for (const auto& [name, err] : left) {
        // Folders that still hold the user's things are expected to stay and are not reported.
        // With 25 other lines, 20 are shown and "5 weitere" closes the text.
        if (err == ENOTEMPTY)
            continue;
        if (shown++ < kShown)
            text += name + ": " + std::strerror(err) + "\n";
        else
            ++more;
    }
    if (more)
        text += "... und " + std::to_string(more) + " weitere\n";
    text += "\nDer Eintrag zur Deinstallation bleibt, damit Sie sie wiederholen k\xC3\xB6nnen.";
    ShowNote("%s", text.c_str());
}

}  // namespace

UninstallForm::UninstallForm(QStringList arguments, std::string file, QWidget* parent)
    : QDialog(parent), ownFile(file.empty() ? OwnProgramFile() : std::move(file))
{
    std::vector<std::string> args;
    for (const QString& a : arguments)
        args.push_back(a.toStdString());
    product = UninstallProduct(args);

    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    auto* group = new QGroupBox(" Setup ", this);
    Button2 = new QPushButton("Deinstallation beginnen", group);
    Button3 = new QPushButton("Abbrechen", group);
    auto* panel = new QFrame(group);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label2 = new QLabel(panel);
    // Combined with the fixed-size layout, the fixed width keeps long status text from resizing
    // the dialog.
    Label2->setFixedWidth(380);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(4, 2, 4, 2);
    panelLayout->addWidget(Label2);
    Label3 = new QLabel(this);
    Label4 = new QLabel(this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button2);
    buttons->addStretch();
    buttons->addWidget(Button3);
    auto* inner = new QVBoxLayout(group);
    inner->addLayout(buttons);
    inner->addWidget(panel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(Label3);
    layout->addWidget(Label4);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button2, &QPushButton::clicked, this, &UninstallForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &UninstallForm::Button3Click);

    // The feedback dialog runs modally, so removal starts only after it is closed.
    askFeedback = [this] {
        FeedbackForm feedback(ownFile, this);
        feedback.exec();
    };

    // The destructor resets the status handler with an empty one, as Label2 dies with the dialog.
    ShowStatusIn(Label2);
}

UninstallForm::~UninstallForm() { SetStatusHandler({}); }

void UninstallForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, such as restoring a minimized window;
    // only the program's own show resets the title and labels.
    if (!e->spontaneous())
        FormShow();
}

void UninstallForm::FormShow()
{
    setWindowTitle(QString::fromStdString(product) + " - UnSetup [Setup V 1.10.0]");
    Label3->setText(QString());
    Label4->setText(QString());
}

void UninstallForm::Button2Click()
{
    if (askFeedback)
        askFeedback();
    ShowStatus("Deinstallation starten...");

    const std::string folder = FolderOf(ownFile);
    std::vector<std::pair<std::string, int>> left;
    // A failed chdir is recorded as a leftover, so the report follows and nothing is removed.
    if (chdir(folder.c_str()) != 0) {
        // Relative names must never be taken from whatever folder is current.
        const int err = errno;
        ShowStatus("%s", "");
        ShowNote("Hinweis %s/files.lst: %s", folder.c_str(), std::strerror(err));
        left.emplace_back(folder, err);
    } else {
        std::vector<std::string> lines;
        std::string text;
        // A read error is noted, but the run goes on with text as it stands.
        if (int err = platform::ReadWholeFile(folder + "/files.lst", text)) {
            ShowStatus("%s", "");
            ShowNote("Hinweis %s/files.lst: %s", folder.c_str(), std::strerror(err));
        }
        // Each line whole: a piece of a long name names nothing.
        for (std::string& name : ListedLines(text)) {
            // A "./" line only records that the install made the folder; RemoveUninstaller removes
            // it at close.
            if (name == "./" || name == ".\\")
                folderMade = true;
            else
                lines.push_back(std::move(name));
        }
        left = RemoveListedNames(folder, lines);
        // A folder of the program that holds the user's own files stays, as
        // it should; it is named again only when the uninstall is repeated.
        const bool complete = std::all_of(left.begin(), left.end(), [](const auto& l) { return l.second == ENOTEMPTY; });
        if (complete) {
            unlink((folder + "/files.lst").c_str());
            unlink((folder + "/setup.zip").c_str());
            // Cleared so that kept non-empty folders do not block the shortcut and key removal
            // below.
            left.clear();
        } else {
            if (folderMade)
                left.emplace_back("./", ENOTEMPTY);
            KeepListed(folder, left);
        }
    }
    // Returning here leaves done false, so FormClose deletes nothing.
    if (!left.empty()) {
        // The entry, the shortcuts and the list stay, so that the user can
        // run the uninstall again once the cause is mended.
        ReportLeftOver(left);
        ShowStatus("Deinstallation unvollst\xC3\xA4ndig.");
        return;
    }
    RemoveShortcuts(product);
    RemoveProductKeys(product);

    ShowStatus("Deinstallation abgeschlossen.");
    Button2->setEnabled(false);
    Button3->setText("Schliessen");
    done = true;
}

void UninstallForm::Button3Click() { close(); }

void UninstallForm::closeEvent(QCloseEvent* e)
{
    // FormClose runs before the base handler, so the quit is requested on every close.
    FormClose();
    QDialog::closeEvent(e);
}

void UninstallForm::FormClose()
{
    if (done) {
        // Leave the folder first, so nothing of this process holds it.
        if (chdir("/") == 0)
            RemoveUninstaller(ownFile, folderMade);
    }
    QCoreApplication::quit();
}

}  // namespace installer
