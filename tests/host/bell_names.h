// The bell application's variable table as a names file, for tests that need
// a table without the library's own file.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/names.h"

inline std::string bell_names_csv() {
    std::string text = "index,path,iec_type,type_code,size\n";
    int index = 0;
    auto add = [&](const std::string &path, const char *type) {
        std::string t = type;
        const char *code = t == "BOOL" ? "15,1" : t == "TIME" ? "10,8" : "2,1";
        text += std::to_string(index++) + ",RES0.INSTANCE0." + path + "," + t + "," + code + "\n";
    };
    add("BELL0.EN", "BOOL");
    add("BELL0.ENO", "BOOL");
    for (const char *timer : {"OFF_TMR1", "ON_TMR1", "OFF_TMR2", "ON_TMR2"}) {
        std::string b = std::string("BELL0.") + timer + ".";
        add(b + "EN", "BOOL");
        add(b + "ENO", "BOOL");
        add(b + "IN", "BOOL");
        add(b + "PT", "TIME");
        add(b + "Q", "BOOL");
        add(b + "ET", "TIME");
        add(b + "MODE", "SINT");
        add(b + "LAST_IN", "BOOL");
        add(b + "NOW", "TIME");
        add(b + "START", "TIME");
    }
    add("BELL0.RING", "BOOL");
    for (const char *t : {"OFF_TIME1", "ON_TIME1", "OFF_TIME2", "ON_TIME2"}) add(std::string("BELL0.") + t, "TIME");
    for (const char *b : {"BLINK1", "END1", "BLINK2", "END2", "SOUND"}) add(std::string("BELL0.") + b, "BOOL");
    add("RING_REQUEST", "BOOL");
    add("BELL_OUT", "BOOL");
    for (const char *t : {"SLOW_OFF", "SLOW_ON", "FAST_OFF", "FAST_ON"}) add(t, "TIME");
    return text;
}

// The bell's table parsed, as the host would read it from the names file.
inline host::NameTable bell_table() {
    host::NameTable table;
    std::string error;
    EXPECT_TRUE(host::parse_names(bell_names_csv(), &table, &error)) << error;
    return table;
}
