// The page hooks: a script in every document of the view sets the page's
// event properties to handlers of its own, reports each completed document
// (its links, META contents and field values) and each hooked event, and
// the window turns the reports into its frames, links and form snapshots.
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <cstdlib>

#include "editor/browser_link.h"
#include "interpreter/host.h"
#include "editor/qt_text.h"
#include "platform/ascii_text.h"
#include "recorder/browser_window.h"
#include "web/page_model.h"

namespace {

// Runs in a world of its own in every frame, before the page's scripts: the
// page shares the document with it but none of its variables, so the key
// that marks its reports among the console lines never reaches the page, and
// nothing the page does to console.log or JSON changes what it reports.
// Its listeners sit on the window in the capture phase, installed before any
// of the page's, so they see every press, activation and submission first.
const char* const kHookScript = R"JS(
(function () {
  'use strict';
  var KEY = %1, ORIG = %2;
  var log = console.log.bind(console), toJson = JSON.stringify;
  var id = String(Math.random()).slice(2) + '.' + Date.now();
  var top = window === window.top;
  var loaded = false;
  function send(o) {
    o.d = id;
    o.top = top;
    try { log(KEY + ':' + toJson(o)); } catch (e) {}
  }
  function optionValue(o) {
    return o.value === '' ? o.text : o.value;
  }
  // Each field as [position, name, value, toggle]: a checkbox or radio
  // button gives its value while ticked and '' otherwise, a list that
  // takes several options all chosen ones joined by ','.
  function fields(form) {
    var out = [], els = form.elements;
    for (var j = 0; j < els.length; j++) {
      var el = els[j], tag = el.tagName, v, toggle = 0;
      if (tag === 'INPUT') {
        toggle = (el.type === 'checkbox' || el.type === 'radio') ? 1 : 0;
        v = toggle ? (el.checked ? el.value : '') : el.value;
      } else if (tag === 'SELECT' && el.multiple) {
        v = Array.prototype.map.call(el.selectedOptions, optionValue).join(',');
      } else if (tag === 'SELECT') {
        v = el.selectedIndex >= 0 ? optionValue(el.options[el.selectedIndex]) : '';
      } else if (tag === 'TEXTAREA') {
        v = el.value;
      } else {
        continue;
      }
      out.push([j, String(el.name), String(v), toggle]);
    }
    return out;
  }
  // The fields as the page brought them, before its own scripts filled any
  // in: the parser's fields with their attributes as it put them in (a
  // script's value of a hidden field is an attribute too, and so is its
  // switching off a field or a fieldset). The page's scripts run only after
  // the fields before them have been taken; fields a script makes once the
  // page is parsed are none of the page's.
  var parsed = [], seen = new WeakSet();
  var FIELD = /^(INPUT|SELECT|TEXTAREA|BUTTON)$/;
  function takeField(el) {
    if (seen.has(el)) return;
    seen.add(el);
    parsed.push({el: el, form: el.form, v: el.getAttribute('value'), c: el.hasAttribute('checked'),
                 m: el.hasAttribute('multiple'),
                 off: el.hasAttribute('disabled') || !!el.closest('fieldset[disabled]')});
  }
  function takeRecords(records) {
    for (var r = 0; r < records.length; r++) {
      var added = records[r].addedNodes;
      for (var k = 0; k < added.length; k++) {
        var n = added[k];
        if (n.nodeType !== 1) continue;
        if (FIELD.test(n.tagName)) takeField(n);
        if (n.firstElementChild) {
          var inner = n.querySelectorAll('input,select,textarea,button');
          for (var j = 0; j < inner.length; j++) takeField(inner[j]);
        }
      }
    }
  }
  var watch = new MutationObserver(function (rs) {
    if (document.readyState === 'loading') takeRecords(rs);
  });
  watch.observe(document, {childList: true, subtree: true});
  // The last fields the parser put in may not have been taken yet.
  document.addEventListener('readystatechange', function () {
    if (document.readyState !== 'interactive') return;
    takeRecords(watch.takeRecords());
    watch.disconnect();
  }, true);
  // A form as a script that fetched the page finds it: each field as
  // [type as written, name, value, checked, multiple, disabled, options,
  // tag, has a value], each option as [selected, has a value, value, text,
  // disabled].
  function pageModel(form) {
    var out = [];
    for (var k = 0; k < parsed.length; k++) {
      var p = parsed[k], el = p.el, tag = el.tagName, type = '', options = [];
      if (p.form !== form) continue;
      if (tag === 'INPUT') type = el.getAttribute('type') || '';
      else if (tag === 'BUTTON') type = el.hasAttribute('type') ? el.getAttribute('type') : 'submit';
      if (tag === 'SELECT') {
        for (var j = 0; j < el.options.length; j++) {
          var o = el.options[j];
          var group = o.parentNode;
          options.push([o.defaultSelected, o.hasAttribute('value'), o.getAttribute('value') || '', o.text,
                        o.disabled || (group.tagName === 'OPTGROUP' && group.disabled)]);
        }
      }
      out.push([type, el.getAttribute('name') || '', tag === 'TEXTAREA' ? el.defaultValue : (p.v || ''),
                p.c, p.m, p.off, options,
                tag.toLowerCase(), p.v !== null]);
    }
    return out;
  }
  // What the submission sends, as [name, value], a file as [name, null].
  function entries(data) {
    var out = [];
    data.forEach(function (v, n) { out.push([n, typeof v === 'string' ? v : null]); });
    return out;
  }
  function hasFile(form) {
    return Array.prototype.some.call(form.elements, function (el) {
      return el.tagName === 'INPUT' && el.type === 'file';
    });
  }
  // The window shows one page: a form that would open a new window sends
  // it into the window's top level, as a link does. Its target goes back
  // afterwards.
  function opensWindow(t) {
    t = t.trim().toLowerCase();
    if (t === '' || t === '_self' || t === '_parent' || t === '_top') return false;
    if (t === '_blank') return true;
    var named = false;
    (function look(w) {
      try { if (String(w.name).toLowerCase() === t) named = true; } catch (e) {}
      for (var k = 0; k < w.frames.length && !named; k++) look(w.frames[k]);
    })(window.top);
    return !named;
  }
  function keepInWindow(form, submitter) {
    var el = submitter && submitter.hasAttribute('formtarget') ? submitter : form;
    var at = el === form ? 'target' : 'formtarget';
    var was = el.getAttribute(at), t = was;
    if (t === null) {
      var base = document.querySelector('base[target]');
      t = base ? base.getAttribute('target') : '';
    }
    if (!opensWindow(t)) return;
    el.setAttribute(at, '_top');
    setTimeout(function () {
      if (was === null) el.removeAttribute(at);
      else el.setAttribute(at, was);
    }, 0);
  }
  // The link an event happened on, as its position in the document's links.
  function linkOf(e) {
    var n = e.target;
    while (n && n.nodeType !== 1) n = n.parentNode;
    var a = n && n.closest ? n.closest('a[href],area[href]') : null;
    if (!a || a.tagName !== 'A') return -1;
    return Array.prototype.indexOf.call(document.links, a);
  }
  // The type a script's form gives an element, in lower case as the
  // script's form compares it: an input's as written, a button's as written
  // or 'submit'.
  function typeOf(el) {
    if (el.tagName === 'INPUT') return (el.getAttribute('type') || '').toLowerCase();
    if (el.tagName === 'BUTTON') return el.hasAttribute('type') ? el.getAttribute('type').toLowerCase() : 'submit';
    return null;
  }
  // The buttons a script counts in submit(), in field order: inputs of
  // type submit or image and button elements that submit. The form's
  // elements leave picture buttons out.
  function buttonsOf(form) {
    return Array.prototype.filter.call(document.querySelectorAll('input,button'), function (el) {
      var t = typeOf(el);
      return el.form === form && (t === 'submit' || t === 'image');
    });
  }
  // The number past the form's last button: a script's submit() with it
  // sends no button, as the form's own submit() does.
  function noButton(form) {
    return buttonsOf(form).length + 1;
  }
  // The button's number, 0 for any other submitter.
  function buttonOf(form, submitter) {
    return submitter ? buttonsOf(form).indexOf(submitter) + 1 : 0;
  }
  // The number a script's follow() gives each link: links, frame sources and
  // META refreshes count, in document order; image-map areas do not.
  function scriptNumbers(doc) {
    var numbers = new Map(), count = 0, all = doc.getElementsByTagName('*');
    for (var k = 0; k < all.length; k++) {
      var el = all[k], tag = el.tagName.toUpperCase();
      if (tag === 'A' || tag === 'FRAME' || tag === 'IFRAME') {
        var first = 0;
        for (var at of ['href', 'src']) {
          if (el.hasAttribute(at)) {
            ++count;
            if (!first) first = count;
          }
        }
        if (first) numbers.set(el, first);
      } else if (tag === 'META') {
        var c = el.getAttribute('content');
        if (typeof c === 'string' && c.toLowerCase().indexOf('url=') >= 0) ++count;
      }
    }
    return numbers;
  }
  // The text a script's list holds for a link: the text and comments below
  // it as the page has them, each line end a blank (the fetch joins the
  // page's lines so), the no-break space a blank, trimmed.
  function scriptText(a) {
    var t = '', w = document.createTreeWalker(a, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_COMMENT);
    while (w.nextNode()) t += w.currentNode.data;
    return t.replace(/\r\n?|\n/g, ' ').replace(/\u00a0/g, ' ').replace(/^[\x00-\x20]+|[\x00-\x20]+$/g, '');
  }
  // The number of this frame's element in its parent's list, as a script
  // that fetched the parent counts it; 0 when the parent is another
  // origin's.
  function frameNumber() {
    if (top) return 0;
    try {
      var fe = window.frameElement;
      return fe ? (scriptNumbers(window.parent.document).get(fe) || 0) : 0;
    } catch (e) {
      return 0;
    }
  }
  // This frame's place among the top document's frames, which tells its
  // number when the top is another origin's; -1 below another frame.
  function frameIndex() {
    if (top || window.parent !== window.top) return -1;
    try {
      for (var k = 0; k < window.top.frames.length; k++)
        if (window.top.frames[k] === window) return k;
    } catch (e) {}
    return -1;
  }
  // The script's number of each of this document's frames, in the order of
  // window.frames.
  function framesByIndex(numbers) {
    var out = [], els = document.querySelectorAll('iframe,frame');
    for (var k = 0; k < window.frames.length; k++) {
      var n = 0;
      for (var j = 0; j < els.length; j++)
        if (els[j].contentWindow === window.frames[k]) { n = numbers.get(els[j]) || 0; break; }
      out.push(n);
    }
    return out;
  }
  // A document the user acts on before its load event (a picture still
  // coming) reports itself first, once its elements are all there.
  function ready() {
    if (!loaded && document.readyState !== 'loading') complete();
    return loaded;
  }
  // Only the browser's own events record and navigate: a page's click() or
  // dispatched event is no user's.
  window.addEventListener('click', function (e) {
    if (e.button !== 0 || !e.isTrusted || !ready()) return;
    var i = linkOf(e);
    if (i < 0) return;
    var href = String(document.links[i].href);
    // A script link runs on the page and a link to a place on the page
    // scrolls it; every other link the window follows itself, so the page's
    // own navigation for it would be a second request.
    var here = String(location.href).split('#')[0];
    var own = /^javascript:/i.test(href) || (href.indexOf('#') >= 0 && href.split('#')[0] === here);
    if (!own) e.preventDefault();
    refused = null;
    send({t: 'ev', e: -1003, i: i, js: own});
  }, true);
  window.addEventListener('mouseover', function (e) {
    var i = loaded ? linkOf(e) : -1;
    if (i >= 0) send({t: 'ev', e: -1005, i: i});
  }, true);
  window.addEventListener('mouseout', function (e) {
    var i = loaded ? linkOf(e) : -1;
    if (i >= 0) send({t: 'ev', e: -1006, i: i});
  }, true);
  // A submission counts once the page's own handlers have let it go ahead:
  // the browser then builds the form's data, and before it sends anything.
  // A submission the page refused may still go out by the page's own
  // submit() of that form: the window lets that one through, as the user's.
  var pending = null, refused = null;
  window.addEventListener('submit', function (e) {
    var form = e.target, i = Array.prototype.indexOf.call(document.forms, form);
    pending = null;
    if (!e.isTrusted) return;
    keepInWindow(form, e.submitter);
    if (i < 0 || !ready()) return;
    pending = refused = {form: form, i: i, ev: e, b: buttonOf(form, e.submitter)};
  }, true);
  window.addEventListener('formdata', function (e) {
    var p = pending, r = refused;
    // Data a handler builds while the submission is still being decided
    // is not the submission.
    if (p && e.target === p.form && p.ev.eventPhase === 0 && !p.ev.defaultPrevented) {
      pending = refused = null;
      send({t: 'ev', e: -1000, i: p.i, s: fields(p.form), b: p.b, w: entries(e.formData), m: pageModel(p.form),
            up: hasFile(p.form), cs: document.characterSet});
    } else if (r && e.target === r.form && r.ev.eventPhase === 0 && r.ev.defaultPrevented) {
      // Perhaps the page's own submit(), which sends no button; perhaps
      // data for a request of the page's: the window decides by whether
      // the form's navigation follows.
      send({t: 'ev', e: -1000, i: r.i, s: fields(r.form), b: noButton(r.form), own: true, w: entries(e.formData),
            m: pageModel(r.form), up: hasFile(r.form), cs: document.characterSet});
    }
  }, true);
  window.addEventListener('error', function () {
    send({t: 'ev', e: -1004, i: 0});
  }, true);
  // The window asks a frame for its source through the frames' messages;
  // the request carries no key, and one that the page makes up only brings
  // an answer the window did not ask for, which it drops.
  var ASK = 'skimlark-source';
  window.sourceOf = function (to) {
    (function broadcast(w) {
      try { w.postMessage({kind: ASK, to: to}, '*'); } catch (e) {}
      for (var i = 0; i < w.frames.length; i++) broadcast(w.frames[i]);
    })(window);
  };
  window.addEventListener('message', function (e) {
    var m = e.data;
    if (m && m.kind === ASK && m.to === id)
      send({t: 'src', html: document.documentElement ? document.documentElement.outerHTML : ''});
  }, true);
  function complete() {
    if (loaded) return;
    loaded = true;
    var numbers = scriptNumbers(document);
    var links = [], ls = document.links;
    for (var i = 0; i < ls.length; i++) {
      var a = ls[i];
      if (a.tagName !== 'A') continue;
      links.push([i, String(a.innerText), String(a.href), numbers.get(a) || 0, scriptText(a)]);
    }
    var metas = [], all = document.getElementsByTagName('*');
    for (var k = 0; k < all.length; k++) {
      if (all[k].tagName.toUpperCase() !== 'META') continue;
      var c = all[k].getAttribute('content');
      if (typeof c === 'string') metas.push(c);
    }
    var snaps = [], fs = document.forms;
    for (var f = 0; f < fs.length; f++) {
      if (ORIG !== '' && (fs[f].getAttribute('action') || '') === '') fs[f].action = ORIG;
      snaps.push(fields(fs[f]));
    }
    send({t: 'doc', url: String(location.href), n: ls.length, links: links, metas: metas, snaps: snaps,
          fn: frameNumber(), fk: frameIndex(), fr: top ? framesByIndex(numbers) : []});
  }
  // A document written after its load completes with the writer's close.
  if (document.readyState === 'complete') complete();
  else window.addEventListener('load', complete, false);
})();
)JS";

}  // namespace

// Turns a string into a JavaScript string literal, quotes included, by letting the JSON writer
// escape it as the only element of an array; the hook script takes the result as an expression
// where its markers stand.
QString JsString(const QString& s)
{
    // Compact output of a one-element array is the bracket, the quoted string and the bracket, so
    // cutting one character off each end leaves the literal: ab"c becomes ["ab\"c"] and then
    // "ab\"c".
    return QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// The source differs only by the report key and origURL, which fill KEY and ORIG as quoted
// literals; InstallHookScript compares this text with the installed one, so the same key and URL
// give the same text.
QString TForm11::HookScript() const
{
    // Both markers are filled in one call, so a %1 or %2 inside the key or the URL is not replaced
    // again; origURL is kept in CP1252 and converted before quoting.
    return QString::fromUtf8(kHookScript).arg(JsString(key_), JsString(FromCp1252(origURL)));
}

// Keeps a single script named kHookName on the page, holding the current source; a call with
// unchanged key and origURL leaves the page's scripts as they are.
void TForm11::InstallHookScript()
{
    const QString source = HookScript();
    QWebEngineScriptCollection& scripts = page->scripts();
    // Every script of that name, so duplicates left from earlier calls are found too.
    const QList<QWebEngineScript> installed = scripts.find(kHookName);
    // Only one matching copy counts as installed; a changed key or URL, no copy or several copies
    // fall through to a fresh install.
    if (installed.size() == 1 && installed.front().sourceCode() == source)
        return;
    // All copies go, so the new script is the only one and no document runs two hooks that would
    // report everything twice.
    for (const QWebEngineScript& s : installed)
        scripts.remove(s);
    QWebEngineScript s;
    s.setName(kHookName);
    // Injection at document creation is what lets the hook's capture listeners and its
    // MutationObserver start before any of the page's scripts.
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(QWebEngineScript::ApplicationWorld);
    // Frames get their own copy, and their reports carry top false, which registerEvents uses to
    // tell frames from the top document.
    s.setRunsOnSubFrames(true);
    s.setSourceCode(source);
    scripts.insert(s);
}

// Takes one console message; only "key:JSON" lines are reports, and their t field picks the work:
// doc a completed document, ev a hooked event, src a frame's source.
void TForm11::HookReport(const QString& message)
{
    // The size check keeps the colon index inside the message and demands at least one character
    // of JSON after it: with key k7, "k7:{}" passes while "k7", "k7x{}" and "x:k7" return.
    if (message.size() <= key_.size() || !message.startsWith(key_) || message[key_.size()] != QLatin1Char(':'))
        return;
    // Text that is not JSON, or JSON that is not an object, gives an empty object, so type is
    // empty and none of the branches below runs.
    const QJsonObject o = QJsonDocument::fromJson(message.mid(key_.size() + 1).toUtf8()).object();
    const QString type = o.value(QLatin1String("t")).toString();
    // The empty page has come, though the engine may not say so: the page
    // before is gone from its process.
    if (type == QLatin1String("doc") && o.value(QLatin1String("top")).toBool() &&
        o.value(QLatin1String("url")).toString() == QLatin1String("about:blank"))
        blankLoading_ = false;
    // Comes after the blank-page check, so blankLoading_ is cleared even while the window is not
    // showing, when every other report is dropped.
    if (!showing_)
        return;
    if (type == QLatin1String("doc")) {
        // The whole object goes on, since DocumentComplete needs its links, metas, snaps and frame
        // fields.
        DocumentComplete(o);
    } else if (type == QLatin1String("ev")) {
        // e carries the event code the script chose, d the document's own id (random digits and
        // load time) that FrameOfDocument turns into a frame number, i the link or form index; the
        // object carries the rest, such as js, own, s, w and m.
        callBack->BrowserEventCallback(o.value(QLatin1String("e")).toInt(),
                                       FrameOfDocument(o.value(QLatin1String("d")).toString()),
                                       o.value(QLatin1String("i")).toInt(), o);
    } else if (type == QLatin1String("src")) {
        // Only the answer from the document whose id is in sourceDoc_ reaches the pane; answers
        // from other documents, and all answers while sourceDoc_ is empty, are dropped.
        if (!sourceDoc_.isEmpty() && o.value(QLatin1String("d")).toString() == sourceDoc_)
            RichEdit1->setPlainText(o.value(QLatin1String("html")).toString());
    }
}

// Records what a doc report of frame f brings: the frame's number in the script's count, each link
// with the number and text the script's list holds, and META refreshes with no delay.
void TForm11::registerEvents(const QJsonObject& report, int f)
{
    // A frame of another origin than the top's cannot count itself among
    // the top's links: the top tells its number by the frame's place.
    int number = report.value(QLatin1String("fn")).toInt();
    // fk is -1 for the top document and for a frame below another frame; a report without fk gives
    // -1 as well.
    const int place = report.value(QLatin1String("fk")).toInt(-1);
    // The place counts only when the frame could not number itself; it is remembered so a top
    // report that comes later can fill the number in.
    if (number == 0 && place >= 0) {
        framePlaces_[f] = place;
        // The top may not have reported yet, leaving topFrames_ short or empty and the number 0
        // for now; with place 2 and topFrames_ [5,7,9] the number is 9.
        if (place < topFrames_.size())
            number = topFrames_.at(place).toInt();
    }
    // Stored even when 0; FollowFrame then falls back to the frame number f itself.
    frameNumbers_[f] = number;
    if (report.value(QLatin1String("top")).toBool()) {
        // fr lists the top's frames' script numbers in window.frames order, the same order as the
        // frames' fk places.
        topFrames_ = report.value(QLatin1String("fr")).toArray();
        // Fills every remembered frame still at 0, which covers frames whose reports came in
        // before the top's; frames already numbered keep theirs.
        for (const auto& [g, k] : framePlaces_)
            if (frameNumbers_[g] == 0 && k < topFrames_.size())
                frameNumbers_[g] = topFrames_.at(k).toInt();
    }
    // Level 2 logs the frame's window and document addresses and the link count; any non-zero
    // level logs each link.
    const int debug = host_.runSettings().debugLevel;
    // Find may give no frame; the links still go into scriptLinks_, but none into a frame's list.
    Frame* frame = frames->Find(f);
    if (debug == 2) {
        AppendOutput("registerEvents: win=%llX, doc=%llX, frame=%d, url=%s",
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frame ? frame->window.get() : nullptr)),
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frame ? frame->doc.get() : nullptr)), f,
                     browseURL.c_str());
    }

    if (!report.contains(QLatin1String("links"))) {
        // A report without links still has its META contents read below.
        AppendOutput("Frame %d: Fehler Get Links", f);
    } else {
        if (debug == 2)
            AppendOutput("registerEvents (%d Links)...", report.value(QLatin1String("n")).toInt());
        // Each entry is [index in document.links, shown text, href, script number, script text];
        // the script skips image-map areas, so indexes can have gaps.
        for (const QJsonValue& v : report.value(QLatin1String("links")).toArray()) {
            const QJsonArray l = v.toArray();
            const int i = l.at(0).toInt();
            auto link = std::make_unique<Link>();
            link->number = i;
            // The shown text is converted to CP1252 first and then trimmed of blanks at both ends.
            link->text = std::string(platform::TrimBlanks(ToCp1252(l.at(1).toString())));
            link->href = ToCp1252(l.at(2).toString());
            // Kept per frame and index for FollowLine, which follows by text only when the
            // script's text matches the shown one and uses the script number when it is above 0.
            scriptLinks_[{f, i}] = ScriptLink{l.at(3).toInt(), ToCp1252(l.at(4).toString())};
            if (debug != 0)
                AppendOutput("Browse: Frame %d, Link %d: '%s' %s", f, i + 1, link->text.c_str(), link->href.c_str());
            if (frame)
                frame->links->items[i] = std::move(link);
        }
    }

    // Only contents holding "url=" in any case are refreshes; the rest are skipped.
    for (const QJsonValue& v : report.value(QLatin1String("metas")).toArray()) {
        const std::string content = ToCp1252(v.toString());
        // Lowered to find the key in any case; AsciiLower only changes ASCII letters, so the
        // position also holds in the original text.
        const size_t p = platform::AsciiLower(content).find("url=");
        if (p == std::string::npos)
            continue;
        // strtol reads the leading delay, and text with no number also gives 0: "0; URL=/next"
        // queues "/next", "5;url=/x" is left out.
        if (std::strtol(content.c_str(), nullptr, 10) == 0) {
            refreshPending = true;
            // Everything after "url=" is kept; FollowFrame records a follow("1") for each queued
            // entry and empties the queue, and a link click clears it.
            refreshURL.push_back(content.substr(p + 4));
        }
    }
}

// Builds a form snapshot from the script's field arrays [position, name, value, toggle], keyed by
// the field's position in form.elements.
std::unique_ptr<InputMap> TForm11::SnapshotFrom(const QJsonArray& fields)
{
    auto map = std::make_unique<InputMap>();
    // Positions skip elements that are not fields, so the keys can have gaps; an empty array gives
    // an empty map.
    for (const QJsonValue& v : fields) {
        const QJsonArray a = v.toArray();
        auto e = std::make_unique<InputElement>();
        e->index = a.at(0).toInt();
        e->name = ToCp1252(a.at(1).toString());
        // For a checkbox or radio button the value is its own value while ticked and empty
        // otherwise, as the script reports it.
        e->value = ToCp1252(a.at(2).toString());
        e->toggle = a.at(3).toInt() != 0;
        const int key = e->index;
        (*map)[key] = std::move(e);
    }
    return map;
}

// Builds the snapshot of top-level form i from topForms_, stores it in formSnapshots under i in
// place of any earlier one, and hands back a pointer that formSnapshots owns.
InputMap* TForm11::FormSnapshot(int i)
{
    // An index out of range returns null and leaves formSnapshots unchanged.
    if (i < 0 || i >= topForms_.size())
        return nullptr;
    auto map = SnapshotFrom(topForms_.at(i).toArray());
    InputMap* raw = map.get();
    // The returned pointer lasts only until formSnapshots[i] is replaced, by another call for i or
    // by a top-level FormSubmission of that form.
    formSnapshots[i] = std::move(map);
    return raw;
}
