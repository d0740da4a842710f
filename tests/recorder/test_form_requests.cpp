// What the script sends for a page's form or link, beside what the web
// engine sends for the same page: each request's method and address byte for
// byte, and its fields decoded, field for field.
#include <QSignalSpy>

#include "browser_fixture.h"

namespace {

// The requests in a server's log, without the engine's icon requests: the
// method, the address up to its query as sent, a "?" when it has a query,
// and the fields of query and body decoded.
QStringList Requests(const QString& logPath)
{
    // Each kept request adds one line here, in the order the log holds them.
    QStringList out;
    const QByteArray log = ReadServerLog(logPath);
    qsizetype from = 0;
    // Entries are split on the marker "\n=== end ===\n", which is 13 bytes long, so from = end +
    // 13 starts the next entry right after it; bytes after the last marker form no entry and are
    // not read.
    for (qsizetype end; (end = log.indexOf("\n=== end ===\n", from)) >= 0; from = end + 13) {
        const QByteArray entry = log.mid(from, end - from);
        // The request line, up to the first CRLF, split on spaces: method, target and version.
        const QList<QByteArray> line = entry.left(entry.indexOf("\r\n")).split(' ');
        // A line of fewer than three parts is not a request line; targets under /favicon are the
        // engine's own icon fetches, which the script never makes, so they would always break the
        // comparison.
        if (line.size() < 3 || line[1].startsWith("/favicon"))
            continue;
        QByteArray target = line[1];
        const qsizetype query = target.indexOf('?');
        QStringList fields;
        // The body starts after the blank line that ends the headers.
        const QByteArray body = entry.mid(entry.indexOf("\r\n\r\n") + 4);
        // Query fields come before body fields, so a POST to "/echo?id=5" lists "id=5" first and
        // the body's fields after it. Empty pieces, such as those from "a=1&&b=2" or an empty
        // body, are dropped.
        for (const QByteArray& part : {query < 0 ? QByteArray() : target.mid(query + 1), body})
            for (QByteArray field : part.split('&')) {
                if (field.isEmpty())
                    continue;
                // The '+' to space step runs before Unescaped, so a literal '+' in the raw field
                // reads as a space.
                field.replace('+', ' ');
                QByteArray shown;
                // Bytes below 32 are shown as "\x" and lowercase hex without padding, e.g. 13
                // gives "\xd" and 10 gives "\xa", so line ends in a field show in the compared
                // text.
                for (char c : Unescaped(field))
                    shown += uchar(c) < 32 ? "\\x" + QByteArray::number(uchar(c), 16) : QByteArray(1, c);
                // fromLatin1 maps each byte to one character, so non-ASCII bytes compare byte for
                // byte and are never read as UTF-8.
                fields << QString::fromLatin1(shown);
            }
        // Only the "?" is kept of the query, because its fields are already in fields: "GET
        // /echo?id=5&typ=a HTTP/1.1" becomes "GET /echo? | id=5 & typ=a".
        if (query >= 0)
            target.truncate(query + 1);
        out << QString::fromLatin1(line[0] + ' ' + target) + " | " + fields.join(QStringLiteral(" & "));
    }
    return out;
}

// One case: the same user step, once for the web engine and once for the script, whose requests
// must match.
struct Shape {
    // The test row's data tag.
    const char* name;
    QByteArray page;  // the page's bytes
    const char* path;  // where the server gives it, below /site; null for no page
    // The user's part in the web engine: a script in the page, or with
    // `click` the real mouse 10 pixels right of and below the top left corner
    // of the element it finds, or an address below "$SITE" typed in.
    QString engine;
    // When true, engine is an expression for an element and the mouse clicks it; when false and
    // not starting with "$SITE", engine is run as script statements.
    bool click;
    // The script's lines after it fetched the page, in Windows-1252; "$SITE"
    // stands for the server's /site/.
    QByteArray script;
};

// The heads declare a charset and leave the body open; each shape appends its markup.
const QByteArray kUtf8 = "<html><head><meta charset=\"utf-8\"></head><body>";
const QByteArray kLatin1 = "<html><head><meta charset=\"iso-8859-1\"></head><body>";

// Row i of the data table is kShapes[i], so adding a case needs only a new entry here.
const Shape kShapes[] = {
    {"action # on a page with a query", kUtf8 + "<form action=\"#\" method=\"get\"><input name=\"r\">"
                                                "<input type=\"submit\" value=\"Raute senden\"></form>",
     "t/t_forms.html?von=liste",
     "document.forms[0].r.value='raute';document.forms[0].querySelector('[type=submit]').click()", false,
     "formset(1, \"r\", \"raute\")\ns = submit(1)"},
    {"GET action with a query", kUtf8 + "<form action=\"/echo?id=5&amp;typ=a\"><input name=\"wort\">"
                                        "<input type=\"submit\" name=\"go\" value=\"Los GET\"></form>",
     "t/f.html", "document.forms[0].wort.value='Lampe';document.forms[0].go.click()", false,
     "formset(1, \"wort\", \"Lampe\")\ns = submit(1)"},
    {"POST action with a query", kUtf8 + "<form method=\"post\" action=\"/echo?id=5#oben\"><input name=\"w\" "
                                         "value=\"a b\"><input type=\"submit\"></form>",
     "t/f.html", "document.forms[0].querySelector('[type=submit]').click()", false, "s = submit(1)"},
    {"empty action, GET, page with a query", kUtf8 + "<form action=\"\"><input name=\"q\" value=\"1\">"
                                                     "<button>Los</button></form>",
     "t/suche.html?seite=2", "document.forms[0].querySelector('button').click()", false, "s = submit(1)"},
    {"untouched fields", kLatin1 + "<form action=\"/echo\" method=\"post\">"
                                   "<input name=\"aus\" value=\"x\" disabled><input value=\"ohne\">"
                                   "<input type=\"checkbox\" name=\"cb\" checked>"
                                   "<input type=\"radio\" name=\"r\" value=\"1\" checked>"
                                   "<input type=\"radio\" name=\"r\" value=\"2\" checked>"
                                   "<select name=\"land\"><option>  Bayern \n </option><option>Hessen</option></select>"
                                   "<select name=\"leer\"></select>"
                                   "<fieldset disabled><input name=\"fs\" value=\"1\"></fieldset>"
                                   "<input type=\"hidden\" name=\"_charset_\">"
                                   "<textarea name=\"t\">\nHallo Welt\nzweite Zeile</textarea>"
                                   "<input type=\"submit\" value=\"Weiter\"></form>",
     "t/f.html", "document.forms[0].querySelector('[type=submit]').click()", false, "s = submit(1)"},
    {"image button", kLatin1 + "<form action=\"/echo\"><input name=\"go.x\" value=\"f\">"
                               "<input type=\"image\" name=\"go\" value=\"bild\" style=\"width:40px;height:40px\">"
                               "</form>",
     "t/f.html", "document.querySelector('[type=image]')", true, "s = submit(1)"},
    {"image button without a name", kLatin1 + "<form action=\"/echo\"><input name=\"a\" value=\"1\">"
                                              "<input type=\"image\" style=\"width:40px;height:40px\"></form>",
     "t/f.html", "document.querySelector('[type=image]')", true, "s = submit(1)"},
    {"umlaut path on a UTF-8 page", kUtf8 + "<a href=\"/st\xC3\xA4" "dte-k\xC3\xB6ln?q=\xC3\xA4\">K\xC3\xB6ln</a>",
     "t/l.html", "document.links[0].click()", false, "s = follow(\"K\xF6ln\")"},
    {"umlaut path on a Latin-1 page", kLatin1 + "<a href=\"/st\xE4" "dte-k\xF6ln?q=\xE4&amp;p=\x80\">K\xF6ln</a>",
     "t/l.html", "document.links[0].click()", false, "s = follow(\"K\xF6ln\")"},
    {"umlaut action on a Latin-1 page", kLatin1 + "<form action=\"/t/s\xFC" "d?x=\xFC\" method=\"post\">"
                                                  "<input name=\"n\" value=\"M\xFCller\"><input type=\"submit\">"
                                                  "</form>",
     "t/f.html", "document.forms[0].querySelector('[type=submit]').click()", false, "s = submit(1)"},
    {"redirect to an umlaut path", kUtf8 + "<form action=\"/redirect\">"
                                           "<input type=\"hidden\" name=\"code\" value=\"303\">"
                                           "<input type=\"hidden\" name=\"to\" "
                                           "value=\"/z\xC3\x83\xC2\xBC" "rich?o=\xC3\x83\xC2\xBC\">"
                                           "<input type=\"submit\"></form>",
     "t/f.html", "document.forms[0].querySelector('[type=submit]').click()", false, "s = submit(1)"},
    {"UTF-16 declared on an ASCII page", "<html><head><meta charset=\"utf-16\"></head><body>"
                                         "<form action=\"/echo\" method=\"post\"><input name=\"t\" value=\"a b\">"
                                         "<input type=\"hidden\" name=\"_CHARSET_\" value=\"x\">"
                                         "<input type=\"submit\" name=\"go\" value=\"OK\"></form>",
     "t/f.html", "document.forms[0].t.value='\xC3\xA4 \xE2\x82\xAC';document.forms[0].go.click()", false,
     "formset(1, \"t\", \"\xE4 \x80\")\ns = submit(1)"},
    {"UTF-32 declared on an ASCII page", "<html><head><meta charset=\"utf-32\"></head><body>"
                                         "<form action=\"/echo\" method=\"post\"><input name=\"t\" value=\"a b\">"
                                         "<input type=\"submit\" name=\"go\" value=\"OK\"></form>",
     "t/f.html", "document.forms[0].t.value='\xC3\xA4 \xE2\x82\xAC';document.forms[0].go.click()", false,
     "formset(1, \"t\", \"\xE4 \x80\")\ns = submit(1)"},
    {"an address with umlauts, no page", "", nullptr, QStringLiteral("$SITE\u00E4/st\u00E4dte?q=\u00E4\u20AC"), false,
     "s = htget(\"$SITE\xE4/st\xE4" "dte?q=\xE4\x80\")"},
    {"an address with umlauts after a Latin-1 page", kLatin1 + "<p>Seite</p>", "t/p.html",
     "document.location.href='/site/x.html?q=\xC3\xA4'", false, "s = htget(\"/site/x.html?q=\xE4\")"},
    {"types and method in upper case", kLatin1 + "<FORM ACTION=\"/echo\" METHOD=\"POST\">"
                                                 "<INPUT TYPE=\"HIDDEN\" NAME=\"h\" VALUE=\"1\">"
                                                 "<INPUT TYPE=\"Checkbox\" NAME=\"c\" VALUE=\"j\">"
                                                 "<INPUT TYPE=\"CHECKBOX\" NAME=\"c2\" CHECKED>"
                                                 "<INPUT TYPE=\"Radio\" NAME=\"r\" VALUE=\"a\">"
                                                 "<INPUT TYPE=\"Radio\" NAME=\"r\" VALUE=\"b\" CHECKED>"
                                                 "<INPUT TYPE=\"SUBMIT\" NAME=\"go\" VALUE=\"Los\">"
                                                 "<INPUT TYPE=\"Reset\" NAME=\"rs\" VALUE=\"x\">"
                                                 "<BUTTON TYPE=\"Button\" NAME=\"b\" VALUE=\"n\">B</BUTTON>"
                                                 "<INPUT TYPE=\"Image\" NAME=\"bild\"></FORM>",
     "t/f.html", "document.forms[0].go.click()", false, "s = submit(1)"},
    {"image button in upper case", kLatin1 + "<form action=\"/echo\"><input name=\"a\" value=\"1\">"
                                             "<input TYPE=\"IMAGE\" name=\"go\" value=\"bild\" "
                                             "style=\"width:40px;height:40px\"></form>",
     "t/f.html", "document.querySelector('input[name=go]')", true, "s = submit(1)"},
    {"relative action under a base element", kLatin1 + "<base href=\"/site/ordner/\"><form action=\"f.html?x=1\" "
                                                       "method=\"post\"><input name=\"a\" value=\"1\">"
                                                       "<input type=\"submit\"></form>"
                                                       "<base href=\"/site/zweite/\">",
     "t/f.html", "document.forms[0].querySelector('[type=submit]').click()", false, "s = submit(1)"},
    {"GET form without action under a base element", kLatin1 + "<base href=\"/site/ordner/\">"
                                                               "<form><input name=\"a\" value=\"1\">"
                                                               "<input type=\"submit\"></form>",
     "t/f.html?von=liste", "document.forms[0].querySelector('[type=submit]').click()", false, "s = submit(1)"},
    {"disabled options", kLatin1 + "<form action=\"/echo\" method=\"post\">"
                                   "<select name=\"s\"><option value=\"x\" disabled selected>Bitte</option>"
                                   "<option value=\"a\">A</option></select>"
                                   "<select name=\"t\"><option disabled>Wahl</option><option>B</option></select>"
                                   "<select name=\"u\"><option disabled>nur</option></select>"
                                   "<select name=\"g\"><optgroup label=\"o\" disabled><option>G1</option>"
                                   "</optgroup><option>G2</option></select>"
                                   "<select name=\"m\" multiple><option value=\"1\" selected disabled>1</option>"
                                   "<option value=\"2\" selected>2</option></select>"
                                   "<input type=\"submit\"></form>",
     "t/f.html", "document.forms[0].querySelector('[type=submit]').click()", false, "s = submit(1)"},
    {"ISO-2022-JP page", "<html><head><meta charset=\"iso-2022-jp\"></head><body>"
                         "<form action=\"/echo\" method=\"post\"><input type=\"hidden\" name=\"_charset_\">"
                         "<input name=\"t\" value=\"\x1B$BF|K\\\x1B(B&#228;x\">"
                         "<input name=\"u\"><input type=\"submit\" name=\"go\" value=\"OK\"></form>",
     "t/f.html", "document.forms[0].u.value='\xC3\xA4 \xE2\x82\xAC';document.forms[0].go.click()", false,
     "formset(1, \"u\", \"\xE4 \x80\")\ns = submit(1)"},
};

// The view and the temporary directory live across all rows; initTestCase must run first so the
// view is shown before any click.
class FormRequests : public QObject {
    Q_OBJECT

    QStringList ByScript(const LocalServer& server, const QString& logPath, const Shape& s)
    {
        // The log is emptied first, so it holds only this run's requests.
        QFile(logPath).resize(0);
        // The script file goes in the temporary directory that the server also gets as its root.
        QFile file(dir.filePath(QStringLiteral("t.skl")));
        // An empty list makes the test's QVERIFY(!script.isEmpty()) fail.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        // "$SITE" in the script is replaced with the server's /site/ address as Latin-1 bytes.
        const QByteArray site = server.url(QStringLiteral("/site/")).toLatin1();
        QByteArray script = s.script;
        script.replace("$SITE", site);
        // With a page, the script first fetches it: path "t/f.html" gives a first line s =
        // htget("<site>t/f.html"), then the shape's lines.
        file.write((s.path ? "s = htget(\"" + site + s.path + "\")\n" : QByteArray()) + script + "\n");
        file.close();
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SKIMLARK_REGISTRY_DIR"), dir.path());
        run.setProcessEnvironment(env);
        run.start(QStringLiteral(SKIMLARK_RUN_BIN), {file.fileName()});
        // After 30 seconds a single line comes back, which no engine result matches, so the
        // comparison fails.
        if (!run.waitForFinished(30000))
            return {QStringLiteral("skimlark-run hangs")};
        QStringList r = Requests(logPath);
        // The first request is the page fetch from line one; the engine loads its page before the
        // log is cleared, so the script's list drops it to match.
        if (!r.isEmpty() && s.path)
            r.removeFirst();  // the page
        return r;
    }

    QStringList ByEngine(const LocalServer& server, const QString& logPath, const Shape& s, int count)
    {
        // The spy is attached before load so the loadFinished signal cannot be missed.
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        // Without a path the view loads about:blank, and the shape's address is loaded in the
        // branch below.
        view.load(s.path ? QUrl(server.url(QStringLiteral("/site/") + QString::fromLatin1(s.path)))
                         : QUrl(QStringLiteral("about:blank")));
        if (!loaded.wait(20000))
            return {QStringLiteral("the page did not load")};
        // The pause lets requests that trail the load reach the log before it is cleared.
        QTest::qWait(200);
        QFile(logPath).resize(0);
        // "$SITE" is five characters, so mid(5) is the rest, appended to the server's /site/
        // address; QUrl then encodes it as the engine would.
        if (s.engine.startsWith(QLatin1String("$SITE"))) {
            // An address typed in.
            view.load(QUrl(server.url(QStringLiteral("/site/")) + s.engine.mid(5)));
        } else if (s.click) {
            // The script returns the viewport point 10 pixels right of and below the element's top
            // left corner; if the expression finds no element, the result is not a two-item list.
            const QVariantList at = Js(QStringLiteral("(function(){var b=%1.getBoundingClientRect();"
                                                      "return [b.left+10,b.top+10];})()")
                                           .arg(s.engine))
                                        .toList();
            if (at.size() != 2)
                return {QStringLiteral("no element to click")};
            const QPoint p(qRound(at[0].toDouble()), qRound(at[1].toDouble()));
            // Input goes to focusProxy, the widget that takes the view's mouse events; the move
            // comes before the click.
            QTest::mouseMove(view.focusProxy(), p);
            QTest::mouseClick(view.focusProxy(), Qt::LeftButton, {}, p);
        } else {
            // The script's result is ignored here.
            Js(s.engine);
        }
        (void)QTest::qWaitFor([&] { return Requests(logPath).size() >= count; }, 10000);
        // The extra wait lets any further engine requests arrive, so a surplus shows as a
        // mismatch.
        QTest::qWait(300);
        // The list is read again rather than reused, so requests from the last 300 ms are counted.
        return Requests(logPath);
    }

    QVariant Js(const QString& code)
    {
        QVariant result;
        bool done = false;
        // runJavaScript answers through a callback; qWaitFor below spins the event loop until it
        // has run, or for up to 10 seconds, after which result is an invalid QVariant.
        view.page()->runJavaScript(code, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        (void)QTest::qWaitFor([&] { return done; }, 10000);
        return result;
    }

    // Holds each row's page, the script file and the server log.
    QTemporaryDir dir;
    QWebEngineView view;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // A fixed size keeps element positions stable for mouse clicks; the window must be exposed
        // before events reach it.
        view.resize(800, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    void sameRequestAsTheWebEngine_data()
    {
        QTest::addColumn<int>("shape");
        for (int i = 0; i < int(std::size(kShapes)); ++i)
            QTest::newRow(kShapes[i].name) << i;
    }

    void sameRequestAsTheWebEngine()
    {
        QFETCH(int, shape);
        const Shape& s = kShapes[shape];
        if (s.path) {
            // The page file is named by the last path segment without its query:
            // "t/suche.html?seite=2" gives "suche.html".
            QFile page(dir.filePath(QString::fromLatin1(s.path).section('/', -1).section('?', 0, 0)));
            QVERIFY(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
            page.write(s.page);
            page.close();
        }
        const QString logPath = dir.filePath(QStringLiteral("server.log"));
        // Each row gets a fresh server that logs to logPath.
        LocalServer server(QStringLiteral("http_server.py"), {QStringLiteral("--root"), dir.path(),
                                                              QStringLiteral("--log"), logPath});
        // A port of zero or less means the server did not start.
        QVERIFY(server.port > 0);

        // The script runs first, because its request count bounds the engine's wait.
        const QStringList script = ByScript(server, logPath, s);
        QVERIFY(!script.isEmpty());
        // QCOMPARE checks the lists line by line, so order, method, address and every field must
        // agree.
        QCOMPARE(script, ByEngine(server, logPath, s, int(script.size())));
    }

};

}  // namespace

BROWSER_TEST_MAIN(FormRequests)
#include "test_form_requests.moc"
