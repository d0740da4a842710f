/*
 * Holds the model of a page's forms, form fields, select options, links and frames, and the rules
 * by which field values are set, read and submitted. Options, forms, links and frames live in maps
 * keyed by the count at insertion, so iteration follows document order. FormVariablen keeps its
 * fields in a list that may hold holes. It also keeps a lazily built linear-probing hash table
 * from each name to a chain of same-named fields, with first and last indices and nextSame links.
 * first() builds or extends this index before any lookup, del empties a slot, and closeHoles
 * compacts the list and remaps the index.
 */
#include "web/page_model.h"

#include <climits>
#include <unordered_map>

#include "web/page_run.h"


namespace {

const std::string& OptionValue(const VarOption& o)
{
    return o.hasValue ? o.value : o.text;
}

// A list of one choice takes its last selected option, or without one its
// first option that is not disabled; a disabled choice, or none, sends
// nothing, as browsers submit it.
void ChooseOption(FormVar& f)
{
    const VarOption* chosen = nullptr;
    // A selected option always overrides, so the last selected one wins. Otherwise the first
    // enabled option is taken. For example, options [A, B selected, C selected] give C, and [A
    // disabled, B] give B.
    for (const auto& [key, o] : f.options->items)
        if (o->selected || (!chosen && !o->disabled))
            chosen = o.get();
    // Only a selected option can be both chosen and disabled. In that case, as with no options at
    // all, the field is not sent.
    if (!chosen || chosen->disabled) {
        f.disabled = true;
        return;
    }
    f.value = chosen->hasValue ? chosen->value : chosen->text;
    f.pageValue = chosen->hasValue ? chosen->pageValue : chosen->pageText;
}

}  // namespace

// --- Optionen ---------------------------------------------------------------

VarOption* Optionen::add()
{
    // The key is the count before adding, so options keep their document order.
    auto& slot = items[int(items.size())];
    slot = std::make_unique<VarOption>();
    return slot.get();
}

std::string Optionen::selectedValue() const
{
    if (items.empty())
        return {};
    // Unlike ChooseOption, this falls back to the first option even when it is disabled.
    const VarOption* chosen = items.begin()->second.get();
    for (const auto& [key, option] : items) {
        if (option->selected) {
            chosen = option.get();
            break;
        }
    }
    return OptionValue(*chosen);
}

std::string Optionen::selectedValues() const
{
    std::string out;
    for (const auto& [key, option] : items) {
        if (!option->selected || option->disabled)
            continue;
        if (!out.empty())
            out += ',';
        out += OptionValue(*option);
    }
    return out;
}

// --- FormVariablen ------------------------------------------------------------

FormVar* FormVariablen::add()
{
    items.push_back(std::make_unique<FormVar>());
    return items.slots_.back().get();
}

// Returns the slot holding the name, or the empty slot where it would go. The table size is a
// power of two, so the mask wraps the probe. The half-full limit guarantees an empty slot ends
// each probe. The table must not be empty.
FormVariablen::Slot& FormVariablen::findSlot(const std::string& name, size_t hash) const
{
    const size_t mask = nameTable.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = nameTable[at];
        if (slot.first == kNone || (slot.hash == hash && this->at(slot.first).name == name))
            return slot;
    }
}

size_t FormVariablen::first(const std::string& name) const
{
    const FormVarList::Slots& slots = items.slots_;
    // The index is rebuilt from scratch when reshaped_ no longer matches the value seen, or when
    // the list is shorter than what was indexed.
    if (reshapedSeen != items.reshaped_ || indexed > slots.size()) {
        nameTable.clear();
        nextSame.clear();
        used = 0;
        indexed = 0;
        reshapedSeen = items.reshaped_;
    }
    for (; indexed < slots.size(); ++indexed) {
        // Every slot, holes included, gets a nextSame entry, so positions in nextSame match
        // positions in slots_.
        nextSame.push_back(kNone);
        if (!slots[indexed])
            continue;
        // Kept at most half full, so a probe ends soon at an empty slot.
        if (2 * (used + 1) > nameTable.size()) {
            // The size goes 0→16→32 and so on. With 16 slots and 8 in use, 2×9 > 16 triggers
            // growth to 32. The old entries are then re-placed by their stored hashes.
            std::vector<Slot> old(std::max<size_t>(16, 2 * nameTable.size()));
            old.swap(nameTable);
            for (const Slot& s : old)
                if (s.first != kNone)
                    findSlot(at(s.first).name, s.hash) = s;
        }
        const std::string& key = slots[indexed]->name;
        const size_t hash = std::hash<std::string>{}(key);
        Slot& slot = findSlot(key, hash);
        if (slot.first == kNone) {
            slot = Slot{hash, indexed, indexed};
            ++used;
        } else {
            // A name seen before is appended at the chain's tail, so each chain follows document
            // order.
            nextSame[slot.last] = indexed;
            slot.last = indexed;
        }
    }
    // No field has been indexed yet, and findSlot cannot work on an empty table.
    if (nameTable.empty())
        return kNone;
    return findSlot(name, std::hash<std::string>{}(name)).first;
}

void FormVariablen::dropSlot(Slot& gone)
{
    const size_t mask = nameTable.size() - 1;
    size_t hole = size_t(&gone - nameTable.data());
    for (size_t at = (hole + 1) & mask; nameTable[at].first != kNone; at = (at + 1) & mask) {
        // An entry stays when its home lies cyclically in (hole, at]: moved
        // into the hole, its probe would no longer reach it.
        const size_t home = nameTable[at].hash & mask;
        // For example, with mask 15, hole 2 and at 5: a home of 3 stays, but a home of 1 moves
        // into the hole, and the hole moves to 5. When the range wraps (hole 14, at 1), a home of
        // 15 stays.
        const bool stays = hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
        if (!stays) {
            nameTable[hole] = nameTable[at];
            hole = at;
        }
    }
    // The last hole left by the shifts becomes the empty slot.
    nameTable[hole] = Slot{};
    --used;
}

void FormVariablen::closeHoles()
{
    FormVarList::Slots& slots = items.slots_;
    // Maps each old index to its new one; holes keep kNone.
    std::vector<size_t> moved(slots.size(), kNone);
    size_t to = 0, indexedTo = 0;
    for (size_t from = 0; from < slots.size(); ++from) {
        if (!slots[from])
            continue;
        moved[from] = to;
        // nextSame covers only indexed slots, so it is compacted alongside them, up to indexed.
        if (from < indexed)
            nextSame[indexedTo++] = nextSame[from];
        slots[to++] = std::move(slots[from]);
    }
    slots.resize(to);
    items.holes_ = 0;
    indexed = indexedTo;
    nextSame.resize(indexedTo);
    // A link only ever points at a live field, because del unlinks the head it removes.
    for (size_t& next : nextSame)
        if (next != kNone)
            next = moved[next];
    // Names do not change, so each slot keeps its place and only its indices are remapped.
    for (Slot& s : nameTable) {
        if (s.first != kNone) {
            s.first = moved[s.first];
            s.last = moved[s.last];
        }
    }
}

void FormVariablen::set(const std::string& name, const std::string& value, PageRun* run)
{
    if (const size_t head = first(name); head != kNone) {
        // The value is read as a comma list. "a,b" becomes ",a,b,", which matches an option or box
        // whose value is "b" by searching for ",b,".
        const std::string wanted = "," + value + ",";
        for (size_t i = head; i != kNone; i = nextOf(i)) {
            FormVar& f = at(i);
            // A value the script gives is meant to be sent, as when the
            // page's own code enables the field.
            f.disabled = false;
            if (f.multiple) {
                for (auto& [key, o] : f.options->items)
                    o->selected = wanted.find("," + OptionValue(*o) + ",") != std::string::npos;
                f.value = f.options->selectedValues();
                continue;
            }
            // Every non-toggle field of the name receives the whole value, commas included.
            if (!f.isToggle()) {
                f.value = value;
                continue;
            }
            f.checked = wanted.find("," + f.value + ",") != std::string::npos;
            // Checking a radio unchecks the name's other radios. If several match, the last one in
            // the chain stays checked.
            if (f.checked && f.isType("radio")) {
                for (size_t k = head; k != kNone; k = nextOf(k)) {
                    FormVar& other = at(k);
                    if (&other != &f && other.isType("radio"))
                        other.checked = false;
                }
            }
        }
        return;
    }
    // An unknown name is appended as a hidden field, and the next first() indexes it.
    if (run && run->debugOn())
        run->AppendOutput("FormVar %s nicht gefunden, wurde jetzt angelegt.", name.c_str());
    FormVar* f = add();
    f->type = "hidden";
    f->name = name;
    f->value = value;
}

std::string FormVariablen::get(const std::string& name) const
{
    std::string result;
    // For example, a checked box "a", an unchecked box "b" and a text field "t" of one name give
    // "a,t".
    for (size_t i = first(name); i != kNone; i = nextOf(i)) {
        const FormVar& f = at(i);
        if ((f.isToggle() && !f.checked) || f.disabled)
            continue;
        if (!result.empty())
            result += ',';
        result += f.multiple ? f.options->selectedValues() : f.value;
    }
    return result;
}

bool FormVariablen::exists(const std::string& name) const
{
    return first(name) != kNone;
}

void FormVariablen::del(const std::string& name)
{
    // This call also brings the index up to date, which findSlot below relies on.
    if (first(name) == kNone)
        return;
    // The first of the name heads its chain: the next one takes its place,
    // and the field leaves a hole that later fields need not move into yet.
    Slot& slot = findSlot(name, std::hash<std::string>{}(name));
    const size_t head = slot.first;
    const size_t next = nextSame[head];
    nextSame[head] = kNone;
    if (next == kNone)
        dropSlot(slot);
    else
        slot.first = next;
    items.slots_[head].reset();  // `name` may be this field's own
    ++items.holes_;
    // Compaction waits for at least 64 holes that make up half the list. For example, 50 holes in
    // 100 slots trigger it, which keeps the cost of compaction spread over many deletions.
    if (items.holes_ >= 64 && 2 * items.holes_ >= items.slots_.size())
        closeHoles();
}

void FormVariablen::dump(PageRun& run) const
{
    // Output numbers forms from 1; a list with no owner prints 0.
    const int formNumber = owner ? owner->number + 1 : 0;
    for (const auto& f : items) {
        std::string shown;
        // A select shows one option even when several are selected. A toggle shows its value only
        // when checked.
        if (f->options->Count() > 0)
            shown = f->options->selectedValue();
        else if (f->isToggle())
            shown = f->checked ? f->value : std::string();
        else
            shown = f->value;
        run.AppendOutput("Variable Form %d: %s=%s", formNumber, f->name.c_str(), shown.c_str());
    }
}

// --- CompleteForm ----------------------------------------------------------

void CompleteForm(Formular& form)
{
    // Per name, only the last checked radio stays checked. A toggle without a value attribute
    // submits "on".
    std::unordered_map<std::string, FormVar*> checkedRadio;
    for (const auto& field : form.fields->items) {
        FormVar& f = *field;
        if (f.selectList && !f.multiple && f.options->Count() > 0)
            ChooseOption(f);
        if (!f.isToggle())
            continue;
        if (!f.hasValue)
            f.value = "on";
        if (f.checked && f.isType("radio")) {
            FormVar*& earlier = checkedRadio[f.name];
            if (earlier)
                earlier->checked = false;
            earlier = &f;
        }
    }
}

// --- Formulare ----------------------------------------------------------------

Formular* Formulare::Add(const std::string& url, int number, const std::string& name,
                         const std::string& action, const std::string& method)
{
    // A form number can be used only once; a repeated number yields nullptr.
    if (Find(number))
        return nullptr;
    auto form = std::make_unique<Formular>();
    form->url = url;
    form->number = number;
    form->name = name;
    form->action = action;
    form->method = method;
    auto& slot = items[int(items.size())];
    slot = std::move(form);
    return slot.get();
}

Formular* Formulare::Add(const std::string& url, int number)
{
    // A form without attributes gets no name, the page URL as its action, and GET.
    return Add(url, number, std::string(), url, "GET");
}

Formular* Formulare::Find(int number) const
{
    for (const auto& [key, form] : items) {
        if (form->number == number)
            return form.get();
    }
    return nullptr;
}

// --- Links --------------------------------------------------------------------

const char* LinkKindName(int kind)
{
    switch (kind) {
    case 1:
        return "Link";
    case 2:
        return "Frame";
    case 3:
        return "MetaReresh";
    default:
        return "Unbekannt";
    }
}

Link* LinkList::Add(std::string href, std::string text, int kind)
{
    auto link = std::make_unique<Link>();
    // The number is also the map key, which at() looks up.
    link->number = int(items.size());
    link->href = std::move(href);
    link->text = std::move(text);
    link->kind = std::int16_t(kind);
    const int key = link->number;
    return items.emplace(key, std::move(link)).first->second.get();
}

Link* LinkList::at(size_t i) const
{
    // Guards the int cast: larger indices cannot be keys.
    if (i > size_t(INT_MAX))
        return nullptr;
    auto it = items.find(int(i));
    return it == items.end() ? nullptr : it->second.get();
}

// --- Frames -------------------------------------------------------------------

Frame* Frames::Add(const std::string& url, int number, BrowserRef window, const std::string& name)
{
    auto frame = std::make_unique<Frame>();
    frame->url = url;
    frame->number = number;
    frame->name = name;
    frame->window = std::move(window);
    auto& slot = items[int(items.size())];
    slot = std::move(frame);
    return slot.get();
}

Frame* Frames::Find(int number) const
{
    for (const auto& [key, frame] : items) {
        if (frame->number == number)
            return frame.get();
    }
    return nullptr;
}

void Frames::Clear()
{
    // The note callback, when one is set, is told about clearing more than 10 frames.
    if (items.size() > 10 && note)
        note("FrameList.size() > 10!");
    items.clear();
}
