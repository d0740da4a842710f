// What the recorder writes for a submitted form: the lines that make the
// script's page model send what the window sent.
#include <QJsonArray>
#include <algorithm>
#include <set>

#include "editor/qt_text.h"
#include "platform/texts.h"
#include "recorder/browser_window.h"
#include "web/forms_submit.h"
#include "web/page_model.h"

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// submit sends a "%" as it is, for values a script escaped itself; one the
// user typed before two hex digits would reach the server as an escape, so
// the recorded value escapes it.
std::string TypedPercent(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        out += value[i];
        if (value[i] == '%' && i + 2 < value.size() && IsHexDigit(value[i + 1]) && IsHexDigit(value[i + 2]))
            out += "25";
    }
    return out;
}

bool IsButton(const FormVar& f)
{
    return f.isType("submit") || f.isType("image") || f.isType("button") || f.isType("reset");
}

// The values each name sends, in the order sent; names in byte order.
using ValuesByName = std::map<std::string, std::vector<std::string>>;

ValuesByName ByName(const std::vector<FormEntry>& entries)
{
    ValuesByName out;
    for (const FormEntry& e : entries)
        out[e.name].push_back(TForm11::SentLineBreaks(e.value));
    return out;
}

std::string Joined(const std::vector<std::string>& values)
{
    std::string out;
    for (const std::string& v : values) {
        if (!out.empty())
            out += ',';
        out += v;
    }
    return out;
}

}  // namespace

std::unique_ptr<Formular> TForm11::ModelFrom(const QJsonArray& fields)
{
    // [type, name, value, checked, multiple, disabled, options, tag, has a
    // value], each option [selected, has a value, value, text, disabled]: the
    // form as the page brought it, before its own scripts changed anything.
    auto form = std::make_unique<Formular>();
    for (const QJsonValue& v : fields) {
        const QJsonArray a = v.toArray();
        FormVar* f = form->fields->add();
        f->type = ToCp1252(a.at(0).toString());
        f->name = ToCp1252(a.at(1).toString());
        f->value = ToCp1252(a.at(2).toString());
        f->checked = a.at(3).toBool();
        f->multiple = a.at(4).toBool();
        f->disabled = a.at(5).toBool();
        f->selectList = a.at(7).toString() == QLatin1String("select");
        f->hasValue = a.at(8).toBool();
        for (const QJsonValue& ov : a.at(6).toArray()) {
            const QJsonArray oa = ov.toArray();
            VarOption* o = f->options->add();
            o->selected = oa.at(0).toBool();
            o->hasValue = oa.at(1).toBool();
            o->value = ToCp1252(oa.at(2).toString());
            o->text = ToCp1252(oa.at(3).toString());
            o->disabled = oa.at(4).toBool();
            // A list takes its first option, and then each selected one.
            if (f->options->Count() == 1 || o->selected)
                f->value = o->hasValue ? o->value : o->text;
        }
    }
    CompleteForm(*form);
    return form;
}

std::vector<FormEntry> TForm11::SentEntries(const QJsonArray& entries)
{
    std::vector<FormEntry> out;
    for (const QJsonValue& v : entries) {
        const QJsonArray a = v.toArray();
        out.push_back({ToCp1252(a.at(0).toString()), ToCp1252(a.at(1).toString()), {}, {}});
    }
    return out;
}

std::vector<std::string> TForm11::FormLines(int k, const Formular& model, int button,
                                           const std::vector<FormEntry>& sent)
{
    // What the script's submit(k, "", button) sends.
    const std::vector<FormEntry> wouldSend = FormEntries(model, button);
    const ValuesByName window = ByName(sent);
    const ValuesByName script = ByName(wouldSend);
    std::set<std::string> names;
    for (const auto& [name, values] : window)
        names.insert(name);
    for (const auto& [name, values] : script)
        names.insert(name);
    // A picture button sends where it was clicked.
    std::set<std::string> coordinates;
    for (const auto& f : model.fields->items) {
        if (!f->isType("image"))
            continue;
        coordinates.insert(f->name.empty() ? "x" : f->name + ".x");
        coordinates.insert(f->name.empty() ? "y" : f->name + ".y");
    }

    const std::string form = std::to_string(k);
    auto formset = [&](const std::string& name, const std::string& value) {
        return "formset(" + form + ",\"" + ScriptLiteral(name) + "\",\"" + ScriptLiteral(TypedPercent(value)) + "\")";
    };
    std::vector<std::string> lines;
    static const std::vector<std::string> none;
    for (const std::string& name : names) {
        auto w = window.find(name);
        auto s = script.find(name);
        const std::vector<std::string>& sentValues = w == window.end() ? none : w->second;
        const std::vector<std::string>& modelValues = s == script.end() ? none : s->second;
        if (sentValues == modelValues)
            continue;
        // Where the click fell on a picture button is the user's hand, not
        // the form's content.
        if (coordinates.count(name) && sentValues.size() == modelValues.size())
            continue;
        std::vector<const FormVar*> fields;
        for (const auto& f : model.fields->items)
            if (f->name == name)
                fields.push_back(f.get());
        // The button that sent the form is the submit line's; taking a
        // button away would move the others' numbers.
        if (name.empty() || coordinates.count(name) ||
            (!fields.empty() && std::all_of(fields.begin(), fields.end(), [](const FormVar* f) { return IsButton(*f); })))
            continue;
        const bool choices =
            !fields.empty() && std::all_of(fields.begin(), fields.end(), [](const FormVar* f) { return f->isToggle(); });
        const bool list = fields.size() == 1 && fields.front()->multiple;
        // formset ticks exactly the boxes and options it names; "" names a
        // box whose value is "", so such a group goes when none was sent.
        const bool emptyBox = std::any_of(fields.begin(), fields.end(), [](const FormVar* f) { return f->value.empty(); });
        if (list || (choices && !(sentValues.empty() && emptyBox))) {
            lines.push_back(formset(name, Joined(sentValues)));
            continue;
        }
        // Fields the window did not send go; the others take what it sent.
        size_t surplus = fields.size() > sentValues.size() ? fields.size() - sentValues.size() : 0;
        for (; surplus > 0; --surplus)
            lines.push_back("formdel(" + form + ",\"" + ScriptLiteral(name) + "\")");
        if (sentValues.empty())
            continue;
        const bool same = std::all_of(sentValues.begin(), sentValues.end(),
                                      [&](const std::string& v) { return v == sentValues.front(); });
        lines.push_back(formset(name, same ? sentValues.front() : Joined(sentValues)));
    }
    return lines;
}
