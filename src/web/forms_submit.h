// What a form submission sends: its entry list, and the address it goes to.
#pragma once

#include <string>
#include <vector>

class Formular;

// One name and value that a submission sends, in the script's text
// (Windows-1252). pageName and pageValue hold the page's own text in UTF-8
// where it may differ from the script's (see FormVar), "" otherwise. Line
// breaks stand as the field holds them; the request sends each as CR LF.
struct FormEntry {
    std::string name;
    std::string value;
    std::string pageName;
    std::string pageValue;
};

// The entries that submitting `form` with its button-th submit or image
// button (1 for the first, counted in field order) sends, in order. A form
// of a page gives them as a browser builds them: no disabled field, no
// field without a name, no unchecked checkbox or radio button, no plain or
// reset button and no button but the chosen one; an image button sends only
// its click position (name.x and name.y, or x and y without a name); a
// select without options sends nothing, one that takes several options each
// chosen option, a hidden field named "_charset_" the form's encoding. A
// form the script made with formcreate sends every field as the script set
// it, an image button its value beside the position.
std::vector<FormEntry> FormEntries(const Formular& form, int button);

// The address a submission of `form` goes to, and its method: `query` is the
// encoded entry list. A form of a page sends a GET's fields in place of the
// action's query and a POST's in the body, the action's query kept; a
// fragment is never part of it. A form the script made appends a GET's
// query after "?" to the action as written.
std::string FormTarget(const Formular& form, bool post, const std::string& query);
