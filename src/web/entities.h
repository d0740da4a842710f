// The entities that form actions and extracted texts carry.
#pragma once

#include <string>

// Replaces every entity whose character Windows-1252 holds, named (such as
// &auml; &euro; &nbsp; &ndash;, case-sensitively, with their ";") or numeric
// (&#8364; &#x20AC;), by its Windows-1252 byte, and then &amp; by "&". Others
// stay as they stand. A replacement that forms "&amp;" again is replaced
// too, so "&amp;amp;" ends as "&"; "&amp;auml;" ends as "&auml;".
std::string DecodeEntities(const std::string& text);
