// The variable table of an application: every cell the host can trace,
// force or retain, in init order, depth first, with its path, its C++
// access, its type and its retain mark. The table emitter and the names
// file read this one list, so the two cannot disagree.
//
// Order: the globals of the files, of the configuration and of each
// resource (see Model::all_globals), then the program instances resource by
// resource. Inside an instance, its variables in init order; a block
// instance's cells in its own init order; an array's elements in storage
// order (the last index fastest); a structure's members in order. Paths:
// RES0.INSTANCE0.BELL0.RING for an instance's, RES0.G for a resource's
// global, G for a global of a file or of the configuration; A[3], M[1,2],
// S.X, A[2].Y for elements and members.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/model.h"

namespace talvane::compiler {

struct TableEntry {
    std::string path;         // as the names file shows it
    std::string access;       // the cell in C++: RES0__INSTANCE0.BELL0.RING
    const Type *type = nullptr;     // the elementary type of the cell's value
    bool retained = false;    // the init gives the cell RETAIN_FLAG
    std::string location;     // %QX0.0, or empty
    const Variable *variable = nullptr;  // the declared variable the cell is (part of)
    const Type *enumeration = nullptr;   // the cell's enumeration type, for one of enumeration type
};

std::vector<TableEntry> variable_table(const Model &model);

// The retain argument an init passes for `v` when its own is `inherited`.
bool retained(const Variable &v, bool inherited);

}  // namespace talvane::compiler
