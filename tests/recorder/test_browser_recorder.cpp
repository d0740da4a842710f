// The browser window shows pages of a local server; DOM events dispatched
// into them are recorded as exactly the script lines a user gets.
#include <QJsonDocument>
#include <QTabBar>
#include <QTabWidget>

#include "browser_fixture.h"

// One server serves the fixture folder for every test of this object and starts when the object is
// constructed, before any slot runs; each test builds its own BrowserSetup, so windows, recordings
// and temporary folders are not shared between tests.
class BrowserRecorderTest : public QObject {
    Q_OBJECT
    LocalServer server{QStringLiteral("http_server.py"), {QStringLiteral("--root"), BrowserFixtures()}};

private slots:
    // The port stays 0 when python3 did not start or its first line was not "PORT n"; failing here
    // stops the run at once instead of letting every later page wait time out.
    void initTestCase() { QVERIFY(server.port > 0); }

    void linksAreRecordedWithTextOrNumber()
    {
        BrowserSetup s;
        // The script line goes through the editor and a real run, so the window shows the page the
        // way a user's browse() does.
        s.Run(QStringLiteral("browse(\"%1\")").arg(server.page("links.html")));
        QVERIFY(s.WaitPage("links.html"));
        // Links in DOM order, an image-map area keeping its place.
        Frame* top = s.browser->frames->Find(0);
        QVERIFY(top);
        // The map is keyed by position: four entries without key 1 means a key past 3 exists, and
        // key 2 is the link the user sees as Link 3 in the recorded remark.
        QCOMPARE(int(top->links->items.size()), 4);
        QVERIFY(!top->links->items.count(1));
        QCOMPARE(QString::fromStdString(top->links->items[2]->text), QStringLiteral("Impressum"));
        // A page served over http must not be marked notHttp.
        QVERIFY(top->notHttp == false);

        // Button5Click toggles recording; the caption tells the state, and the same call at the
        // end of the test switches it back.
        s.browser->Button5Click();
        QCOMPARE(s.browser->Button5->text(), QStringLiteral("Aufzeichnung anhalten"));

        // The status label follows the mouse over a link.
        s.Js(QStringLiteral("document.links[4].dispatchEvent(new MouseEvent('mouseover',{bubbles:true}))"));
        // The event is dispatched from script rather than by moving the mouse; QTRY is needed
        // because the label changes only after the page reports back, and it shows the link's
        // absolute address on the local server.
        QTRY_COMPARE(s.browser->Label1->text(), server.url("/echo"));
        s.Js(QStringLiteral("document.links[4].dispatchEvent(new MouseEvent('mouseout',{bubbles:true}))"));
        // Leaving the link empties the label completely.
        QTRY_COMPARE(s.browser->Label1->text(), QString());

        // A real mouse click, so the recording comes from the page's own event path; the recorded
        // line may arrive before the new page, hence both waits.
        s.Click(QStringLiteral("document.links[2]"));
        QVERIFY(s.WaitRecorded(1));
        QVERIFY(s.WaitPage("n=3"));
        // A picture link has no text: its number stands in, as the script counts
        // links (the image map before it does not count).
        s.Click(QStringLiteral("document.links[3]"));
        // The second page is another links.html (n=3), so its picture link is again position 3:
        // with no text, follow("3") names it by that number.
        QVERIFY(s.WaitRecorded(2));
        QVERIFY(s.WaitPage("n=4"));
        QCOMPARE(s.Recorded(), (QStringList{QStringLiteral("follow(\"Impressum\")    # Link 3 verfolgen"),
                                            QStringLiteral("follow(\"3\")    # Link 3 verfolgen")}));
        // With lines in the memo the window is expected to enable Button4.
        QVERIFY(s.browser->Button4->isEnabled());

        // Recording off: the click navigates and writes nothing.
        s.browser->Button5Click();
        QCOMPARE(s.browser->Button5->text(), QStringLiteral("Aktionen aufzeichnen"));
        s.Click(QStringLiteral("document.links[0]"));
        // Waiting first for n=4 to leave the URL keeps the next wait from being met by the page
        // still shown.
        QVERIFY(QTest::qWaitFor([&] { return !s.browser->page->url().toString().contains("n=4"); }, 10000));
        QVERIFY(s.WaitPage("links.html"));
        // Nothing was added while recording was off: still the two earlier lines.
        QCOMPARE(s.Recorded().size(), 2);
    }

    // A script link runs on the page and leaves the window as it was: the
    // next link, reached with Tab and taken with Enter, is recorded and
    // followed, into the top level although it names a new window.
    void keysAndScriptLinksWorkAsClicks()
    {
        BrowserSetup s;
        s.Run(QStringLiteral("browse(\"%1\")").arg(server.page("jslinks.html")));
        QVERIFY(s.WaitPage("jslinks.html"));
        s.browser->Button5Click();
        // The first link only runs script on the page; it is still recorded as a follow line.
        QVERIFY(s.ClickAt(QStringLiteral("document.links[0]")));
        QVERIFY(s.WaitRecorded(1));
        // The title set by the link's script proves the script ran in the shown page.
        QTRY_COMPARE(s.Js(QStringLiteral("document.title")).toString(), QStringLiteral("geklickt"));
        // The label must not show loading, since a script link starts no navigation in the window.
        QVERIFY(s.browser->Label1->text() != QStringLiteral("Seite wird geladen..."));
        // Tab moves the page's focus; QTRY because focus is checked through an asynchronous script
        // call.
        QTest::keyClick(s.Input(), Qt::Key_Tab);
        QTRY_COMPARE(s.Js(QStringLiteral("document.activeElement === document.links[1]")).toBool(), true);
        QTest::keyClick(s.Input(), Qt::Key_Return);
        // "was=neu" in the URL shows the link meant for a new window was followed in this window's
        // top level.
        QVERIFY(s.WaitPage("was=neu"));
        QCOMPARE(s.Recorded(), (QStringList{QStringLiteral("follow(\"Skript\")    # Link 1 verfolgen"),
                                            QStringLiteral("follow(\"Neu\")    # Link 2 verfolgen")}));
        s.browser->Button5Click();
    }

    void framesAreNumberedAndTheirSourceCycles()
    {
        BrowserSetup s;
        s.Run(QStringLiteral("browse(\"%1\")").arg(server.page("frameset.html")));
        QVERIFY(s.WaitPage("frameset.html"));
        // Three frames: the frameset itself and its two frames; the items are keyed by position
        // with the top document last, numbered 0, and the frames numbered 1 and 2 in order.
        QCOMPARE(s.browser->frames->Count(), 3);
        QCOMPARE(s.browser->frames->items[0]->number, 1);
        QCOMPARE(s.browser->frames->items[1]->number, 2);
        QCOMPARE(s.browser->frames->items[2]->number, 0);
        QVERIFY(QString::fromStdString(s.browser->frames->Find(1)->url).endsWith("frame1.html"));

        // A press on the header of the active source tab steps through the frames.
        QTabBar* bar = s.browser->PageControl1->tabBar();
        // The header point is taken once; the first click switches to the source tab, each later
        // click on the already active tab steps main, frame 1, frame 2, main.
        const QPoint header = bar->tabRect(1).center();
        QTest::mouseClick(bar, Qt::LeftButton, {}, header);  // to the source tab
        QCOMPARE(s.browser->PageControl1->currentIndex(), 1);
        QCOMPARE(s.browser->PageControl1->tabText(1), QStringLiteral("Quelltext Hauptframe"));
        // The source text arrives asynchronously after the tab changes, so only the caption is
        // compared at once.
        QTRY_VERIFY(s.browser->RichEdit1->toPlainText().contains("<frameset"));
        QTest::mouseClick(bar, Qt::LeftButton, {}, header);
        QCOMPARE(s.browser->PageControl1->tabText(1), QStringLiteral("Quelltext Frame 1"));
        QTRY_VERIFY(s.browser->RichEdit1->toPlainText().contains("erster Rahmen"));
        QTest::mouseClick(bar, Qt::LeftButton, {}, header);
        QCOMPARE(s.browser->PageControl1->tabText(1), QStringLiteral("Quelltext Frame 2"));
        QTRY_VERIFY(s.browser->RichEdit1->toPlainText().contains("zweiter Rahmen"));
        QTest::mouseClick(bar, Qt::LeftButton, {}, header);
        QCOMPARE(s.browser->PageControl1->tabText(1), QStringLiteral("Quelltext Hauptframe"));
        QTRY_VERIFY(s.browser->RichEdit1->toPlainText().contains("<frameset"));

        // A link in frame 1: the frame line, then the link line.
        s.browser->Button5Click();
        // window.frames[0] is frame 1, and links[1] inside it gives "Link 2": the frame line comes
        // first, then the link is numbered within its frame.
        s.Click(QStringLiteral("window.frames[0].document.links[1]"));
        QVERIFY(s.WaitRecorded(2));
        QCOMPARE(s.Recorded(), (QStringList{QStringLiteral("follow(\"1\")    # Frame laden"),
                                            QStringLiteral("follow(\"Zwei\")    # Link 2 verfolgen")}));
        // The window sends the top level where the link points.
        QVERIFY(s.WaitPage("frame2.html"));
        // After the link the top level holds one page with no frames, so the frameset is gone.
        QCOMPARE(s.browser->frames->Count(), 1);
    }

    void framesOfAnotherOriginReportToo()
    {
        BrowserSetup s;
        // The frames come from "localhost", the page from 127.0.0.1: two origins.
        const QString other = QStringLiteral("http://localhost:%1/file?name=").arg(server.port);
        // The frameset markup travels percent-encoded in the query, so its quotes, "%" and "&"
        // reach the server as one field.
        const QString page = QStringLiteral("<html><frameset cols='50%,50%'><frame src='%1frame1.html'>"
                                            "<frame src='%1frame2.html'></frameset></html>")
                                 .arg(other);
        s.Run(QStringLiteral("browse(\"%1\")")
                  .arg(server.url("/page?body=") + QString::fromLatin1(QUrl::toPercentEncoding(page))));
        QVERIFY(s.WaitPage("/page"));
        // Both frames of the other origin are still counted and read: frame 1 reports two links,
        // frame 2 none.
        QCOMPARE(s.browser->frames->Count(), 3);
        QVERIFY(QString::fromStdString(s.browser->frames->Find(1)->url).startsWith("http://localhost:"));
        QVERIFY(QString::fromStdString(s.browser->frames->Find(2)->url).endsWith("frame2.html"));
        QCOMPARE(s.browser->frames->Find(2)->links->size(), size_t(0));
        QCOMPARE(s.browser->frames->Find(1)->links->size(), size_t(2));
    }

    void twoFramesWithOneUrl()
    {
        BrowserSetup s;
        s.Run(QStringLiteral("browse(\"%1\")").arg(server.page("sameframes.html")));
        QVERIFY(s.WaitPage("sameframes.html"));
        QCOMPARE(s.browser->frames->Count(), 3);
        QList<int> numbers;
        // Sorting makes the check independent of the map's order; with one URL twice, only one of
        // the two frames gets a positive number and the other -1.
        for (auto& [k, f] : s.browser->frames->items)
            numbers << f->number;
        std::sort(numbers.begin(), numbers.end());
        QCOMPARE(numbers, (QList<int>{-1, 0, 1}));
    }

    void formEntriesAreRecordedInNameOrder()
    {
        BrowserSetup s;
        s.Run(QStringLiteral("browse(\"%1\")").arg(server.page("form.html")));
        QVERIFY(s.WaitPage("form.html"));
        // The snapshot keys are the element positions; the button has none.
        QVERIFY(s.browser->formSnapshots.count(1));
        InputMap& snap = *s.browser->formSnapshots[1];
        QVERIFY(!snap.count(11));
        QCOMPARE(QString::fromStdString(snap[3]->value), QStringLiteral("1"));
        // An unticked checkbox is held with an empty value, not left out.
        QCOMPARE(QString::fromStdString(snap[5]->value), QString());  // unticked box
        QCOMPARE(QString::fromStdString(snap[8]->value), QStringLiteral("x"));

        s.browser->Button5Click();
        // requestSubmit fires the submit event like a user's submission, which is what the window
        // records; the values are set by script after the snapshot was taken.
        s.Js(QStringLiteral(R"JS(
            var f = document.forms[1];
            f.user.value = 'erika';
            f.pass.value = 'geheim';
            f.Zeile.value = '7';
            f.anzahl.selectedIndex = 1;
            f.leer.value = '';
            f.opt[0].checked = true;
            f.opt[2].checked = true;
            f.r[1].checked = true;
            f.zitat.value = 'sag "hi" \\ da';
            f.requestSubmit();
        )JS"));
        QVERIFY(s.WaitRecorded(9));
        // The formset lines are ordered by name bytewise: "Zeile" (Z is 0x5A) comes before
        // "anzahl" (a is 0x61); a select yields its option's value "3", several ticked boxes join
        // as "a,c", and quote and backslash are escaped for the script.
        QCOMPARE(s.Recorded(), (QStringList{
                                   QStringLiteral("formset(2,\"Zeile\",\"7\")"),
                                   QStringLiteral("formset(2,\"anzahl\",\"3\")"),
                                   QStringLiteral("formset(2,\"leer\",\"\")"),
                                   QStringLiteral("formset(2,\"opt\",\"a,c\")"),
                                   QStringLiteral("formset(2,\"pass\",\"geheim\")"),
                                   QStringLiteral("formset(2,\"r\",\"y\")"),
                                   QStringLiteral("formset(2,\"user\",\"erika\")"),
                                   QStringLiteral("formset(2,\"zitat\",\"sag \\\"hi\\\" \\\\ da\")"),
                                   QStringLiteral("submit(2)"),
                               }));
        // The submission itself goes ahead.
        QVERIFY(s.WaitPage("/echo"));
        // The echo page in the source view shows the browser really sent the changed fields.
        QTRY_VERIFY(s.browser->RichEdit1->toPlainText().contains("user=erika"));

        // Submitting without a change records the submit line alone.
        s.browser->BeginNavigate();
        s.browser->Navigate(server.page("form.html"));
        QVERIFY(s.WaitPage("form.html"));
        // The memo is cleared so the count below starts again from zero.
        s.browser->Memo1->clear();
        s.Js(QStringLiteral("document.forms[0].requestSubmit()"));
        QVERIFY(s.WaitRecorded(1));
        // No field differs from the snapshot, so the first form gives the submit line alone,
        // numbered 1.
        QCOMPARE(s.Recorded(), QStringList{QStringLiteral("submit(1)")});
    }

    // The lines for one submission, against a model given as the hooks
    // describe a form: [type, name, value, checked, multiple, disabled,
    // options, tag, has a value].
    void formLinesMakeTheModelSendWhatTheWindowSent_data()
    {
        // Each row gives the form as the hooks describe it, the 1-based button used, the name and
        // value pairs the browser sent, and the lines expected.
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QStringList>("lines");
        const QString radios = R"([["radio","r","a",true,false,false,[],"input",true],
                                   ["radio","r","b",false,false,false,[],"input",true]])";
        QTest::newRow("a radio button moved") << radios << 1 << R"([["r","b"]])"
                                              << QStringList{"formset(1,\"r\",\"b\")"};
        // A radio group cannot be unticked by a user, so nothing sent for r is written as setting
        // it empty rather than deleting it.
        QTest::newRow("no radio button left") << radios << 1 << "[]" << QStringList{"formset(1,\"r\",\"\")"};
        QTest::newRow("nothing changed") << radios << 1 << R"([["r","a"]])" << QStringList{};
        QTest::newRow("a box whose value is empty, unticked")
            << R"([["checkbox","c","",true,false,false,[],"input",true]])" << 1 << "[]"
            << QStringList{"formdel(1,\"c\")"};
        const QString twice = R"([["text","t","1",false,false,false,[],"input",true],
                                  ["text","t","2",false,false,false,[],"input",true]])";
        // Of two fields named t only "2" was sent: the lines first delete t, then set it to "2",
        // so a replay sends one t with the right value.
        QTest::newRow("one of two fields switched off")
            << twice << 1 << R"([["t","2"]])" << QStringList{"formdel(1,\"t\")", "formset(1,\"t\",\"2\")"};
        QTest::newRow("both fields gone") << twice << 1 << "[]"
                                          << QStringList{"formdel(1,\"t\")", "formdel(1,\"t\")"};
        // Fields the model already holds with the sent values produce nothing; only the field the
        // page added is set.
        QTest::newRow("a field the page made") << twice << 1 << R"([["t","1"],["t","2"],["neu","x"]])"
                                               << QStringList{"formset(1,\"neu\",\"x\")"};
        const QString list = R"([["","m","",false,true,false,[[false,true,"1","eins"],[true,true,"2","zwei"]],"select",false]])";
        // Several selected options of one list come back as one comma-joined value.
        QTest::newRow("a list of several options") << list << 1 << R"([["m","1"],["m","2"]])"
                                                   << QStringList{"formset(1,\"m\",\"1,2\")"};
        // A field marked disabled in the model but sent anyway is set, matching what went out.
        QTest::newRow("a switched-off field the page switched on")
            << R"([["text","an","ja",false,false,true,[],"input",true]])" << 1 << R"([["an","ja"]])"
            << QStringList{"formset(1,\"an\",\"ja\")"};
        // The submit line names the button; the picture's position is the hand's.
        const QString buttons = R"([["submit","los","A",false,false,false,[],"input",true],
                                    ["image","bild","",false,false,false,[],"input",false]])";
        // The picture button's coordinates depend on where the mouse hit, so they produce no
        // formset lines.
        QTest::newRow("the second button, a picture") << buttons << 2 << R"([["bild.x","31"],["bild.y","7"]])"
                                                      << QStringList{};
        // The type is matched regardless of case, so IMAGE gives the same empty result.
        QTest::newRow("a picture button typed in capitals")
            << QString(buttons).replace("\"image\"", "\"IMAGE\"") << 2 << R"([["bild.x","31"],["bild.y","7"]])"
            << QStringList{};
        // A typed "%" is written as "%25": "5%41" becomes "5%2541", which decodes back to "5%41"
        // instead of turning "%41" into "A".
        QTest::newRow("a value typed with a percent sign")
            << R"([["text","p","",false,false,false,[],"input",true]])" << 1 << R"([["p","5%41"]])"
            << QStringList{"formset(1,\"p\",\"5%2541\")"};
    }
    void formLinesMakeTheModelSendWhatTheWindowSent()
    {
        QFETCH(QString, model);
        QFETCH(int, button);
        QFETCH(QString, sent);
        QFETCH(QStringList, lines);
        // An unparsable text gives a null document whose array is empty, so a bad row would read
        // as an empty model or nothing sent.
        auto json = [](const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).array(); };
        const std::unique_ptr<Formular> form = TForm11::ModelFrom(json(model));
        QStringList got;
        for (const std::string& l : TForm11::FormLines(1, *form, button, TForm11::SentEntries(json(sent))))
            got << QString::fromStdString(l);
        QCOMPARE(got, lines);
    }

    void formInAFrameComparesWithItsFrame()
    {
        BrowserSetup s;
        s.Run(QStringLiteral("browse(\"%1\")").arg(server.page("frameset.html")));
        QVERIFY(s.WaitPage("frameset.html"));
        s.browser->Button5Click();
        // frames[1] is frame 2; its single form is form 1 within that frame, so the frame line
        // names 2 while formset and submit use 1.
        s.Js(QStringLiteral("var f=window.frames[1].document.forms[0];f.suche.value='Haus';f.requestSubmit();"));
        QVERIFY(s.WaitRecorded(3));
        QCOMPARE(s.Recorded(), (QStringList{QStringLiteral("follow(\"2\")    # Frame laden"),
                                            QStringLiteral("formset(1,\"suche\",\"Haus\")"),
                                            QStringLiteral("submit(1)")}));
        // The frame's new page completes under the page that stays: loading has stopped.
        QVERIFY(QTest::qWaitFor(
            [&] { return !s.browser->navigateActive && s.browser->Label1->text() == QLatin1String("Fertig."); }, 10000));
    }

    void metaRefreshIsFollowedAndRecorded()
    {
        BrowserSetup s;
        // refresh.html forwards at once; the wait is for the target page, not for the page that
        // asked for it.
        s.Run(QStringLiteral("browse(\"%1\")").arg(server.page("refresh.html")));
        // The refresh with delay 0 goes ahead although its page had completed.
        QVERIFY(s.WaitPage("links.html"));
        // The refresh target is kept as written in the page, relative, and exactly one was
        // followed.
        QCOMPARE(int(s.browser->refreshURL.size()), 1);
        QCOMPARE(QString::fromStdString(s.browser->refreshURL.front()), QStringLiteral("/file?name=links.html"));
        QCOMPARE(s.browser->frames->Find(0)->url.find("links.html") != std::string::npos, true);
        s.browser->Button5Click();
        s.Click(QStringLiteral("document.links[0]"));
        QVERIFY(s.WaitRecorded(2));
        // The refresh happened before recording was switched on, yet its line comes first, ahead
        // of the link clicked afterwards.
        QCOMPARE(s.Recorded(), (QStringList{QString::fromUtf8("follow(\"1\")    # META-Refresh ausführen"),
                                            QStringLiteral("follow(\"Start\")    # Link 1 verfolgen")}));
    }

    void aPageCannotWanderOffByItself()
    {
        BrowserSetup s;
        s.Run(QStringLiteral("browse(\"%1\")").arg(server.page("wander.html")));
        QVERIFY(s.WaitPage("wander.html"));
        // The pause gives the page time to try to navigate by itself; the URL and the body text
        // "bleibt" must be unchanged after it.
        QTest::qWait(600);
        QVERIFY(s.browser->page->url().toString().contains("wander.html"));
        QCOMPARE(s.Js(QStringLiteral("document.body.innerText")).toString().trimmed(), QStringLiteral("bleibt"));
    }
};

// Defines main for this test object; the moc include after it supplies the meta code Q_OBJECT
// needs for a class declared in a .cpp file.
BROWSER_TEST_MAIN(BrowserRecorderTest)
#include "test_browser_recorder.moc"
