// A strict reader of the Value Change Dumps the host writes, for tests: the
// declarations (scopes, variables) and every value change with its time.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Parses a dump token by token into variables and their value changes, both keyed by the dump's
// short identifiers. The declarations come first and build each variable's path from the open
// scopes; after $enddefinitions each change is filed under the latest time stamp. Parsing stops at
// the first broken rule and leaves the reason in the error text, so callers check that before
// using the rest. A test turns a path into an identifier with id_of and looks up the changes with
// it.
struct VcdVariable {
    std::string type;
    int width = 0;
    std::string path;  // scopes and name joined by points
};

struct VcdChange {
    uint64_t time;
    std::string value;  // "0"/"1" for 1-bit, the bits of a vector, the text of a real or string
};

struct VcdFile {
    std::string timescale;
    std::map<std::string, VcdVariable> variables;             // by identifier
    std::map<std::string, std::vector<VcdChange>> changes;    // by identifier
    std::string error;                                        // empty when the file parsed

    // Searches every variable, as the map is keyed by identifier; an empty result means that no
    // variable has this path.
    std::string id_of(const std::string &path) const {
        for (const auto &v : variables) {
            if (v.second.path == path) return v.first;
        }
        return "";
    }
};

inline VcdFile read_vcd(const std::string &text) {
    VcdFile vcd;
    std::istringstream in(text);
    std::vector<std::string> scopes;
    std::string token;
    // Returns a copy of what was read so far with the reason set, so a failing branch can end the
    // parse in one statement.
    auto fail = [&](const std::string &why) {
        vcd.error = why;
        return vcd;
    };
    // Joins the tokens with single spaces, so "1 ms" reads the same even if the file splits it
    // over lines. A null pointer discards them.
    auto skip_to_end = [&](std::string *content) {
        std::string t;
        while (in >> t && t != "$end") {
            if (content != nullptr) *content += (content->empty() ? "" : " ") + t;
        }
    };
    bool definitions = true;
    uint64_t time = 0;
    // Tells a first stamp of #0 from no stamp at all; comparing with the initial time of 0 alone
    // would reject it.
    bool timed = false;
    while (in >> token) {
        if (definitions) {
            if (token == "$scope") {
                std::string kind, name, end;
                in >> kind >> name >> end;
                if (end != "$end") return fail("bad $scope");
                // Every token that begins with '$' is a keyword of the format.
                if (name.empty() || name[0] == '$') return fail("a keyword as a scope name: " + name);
                scopes.push_back(name);
            } else if (token == "$upscope") {
                std::string end;
                in >> end;
                if (end != "$end" || scopes.empty()) return fail("bad $upscope");
                scopes.pop_back();
            } else if (token == "$var") {
                VcdVariable v;
                std::string id, name, end;
                in >> v.type >> v.width >> id >> name >> end;
                // If the file ends early or the width is not a number, the later reads fail and
                // leave this empty, so the one check covers those cases too.
                if (end != "$end") return fail("bad $var");
                if (name.empty() || name[0] == '$') return fail("a keyword as a variable name: " + name);
                // Open scopes RES0 and INSTANCE0 with the name TEXT give RES0.INSTANCE0.TEXT.
                for (const std::string &s : scopes) v.path += s + ".";
                v.path += name;
                if (vcd.variables.count(id) != 0) return fail("identifier used twice: " + id);
                vcd.variables[id] = v;
            } else if (token == "$timescale") {
                skip_to_end(&vcd.timescale);
            } else if (token == "$enddefinitions") {
                skip_to_end(nullptr);
                if (!scopes.empty()) return fail("unclosed scope");
                definitions = false;
            } else if (token == "$date" || token == "$version" || token == "$comment") {
                skip_to_end(nullptr);
            } else {
                return fail("unexpected token in the declarations: " + token);
            }
            continue;
        }
        // Values between these two markers are read as ordinary changes.
        if (token == "$dumpvars" || token == "$end") continue;
        if (token[0] == '#') {
            uint64_t t = std::stoull(token.substr(1));
            // Times must rise strictly: #240 after #200 passes, a second #240 fails.
            if (timed && t <= time) return fail("time does not increase at #" + token.substr(1));
            time = t;
            timed = true;
            continue;
        }
        if (!timed) return fail("a value change before the first time");
        std::string value, id;
        char kind = token[0];
        // One-bit changes have no space before the identifier: "1!" is value 1 for "!". Only the
        // first character picks the form, so an identifier may itself begin with "#" or "b".
        if (kind == '0' || kind == '1' || kind == 'x' || kind == 'z') {
            value = token.substr(0, 1);
            id = token.substr(1);
        } else if (kind == 'b' || kind == 'r' || kind == 's') {
            value = token.substr(1);
            // Other values have the identifier as a separate token, as in "b11111110 !". Taking it
            // here keeps it from being read as a change or time.
            if (!(in >> id)) return fail("a value without identifier");
        } else {
            return fail("unexpected token: " + token);
        }
        if (vcd.variables.count(id) == 0) return fail("change of an undeclared identifier: " + id);
        vcd.changes[id].push_back({time, value});
    }
    // Also catches an empty text and a declaration block cut off before its end.
    if (definitions) return fail("no $enddefinitions");
    return vcd;
}
