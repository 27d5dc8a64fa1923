// The configuration: its globals, resources, tasks (INTERVAL, PRIORITY,
// SINGLE) and program instances, the common tick, and the default
// configuration of a file with one PROGRAM and none written.
//
// Task names are unique across the whole configuration (each task's flag
// is one exported symbol); the common tick is the greatest common divisor
// of the intervals, and __tick wraps at the least common multiple of the
// periods in ticks, so that no task skips or doubles a run at the wrap.
#include <algorithm>
#include <numeric>

#include "compiler/layout.h"

#include "compiler/names.h"
#include "compiler/resolver.h"

namespace talvane::compiler {

namespace {

// Greatest wrap, in ticks, that resolve_configuration accepts: 4294967295, the largest number 32
// unsigned bits hold.
constexpr uint64_t kMaxTickWrap = 0xFFFFFFFFu;
// Entries of the variable table at most: a table of a million entries takes
// g++ about half a minute and 2 GB to compile.
constexpr uint64_t kMaxTableEntries = uint64_t{1} << 20;
// Bytes of all variables at most.
constexpr uint64_t kMaxBytes = uint64_t{1} << 30;

}  // namespace

// Succeeds only when exactly one PROGRAM outside the libraries exists; it then gets one resource,
// one task and one instance, all placed at the PROGRAM's own position so that later messages point
// at source the user wrote. Any other count returns false and leaves the configuration as it was.
bool Resolver::make_default_configuration() {
    std::vector<const Pou *> programs;
    for (const auto &p : model_.pous) {
        if (p->kind == PouKind::Program && !p->library) programs.push_back(p.get());
    }
    if (programs.size() != 1) {
        // With errors already recorded the count gets no message of its own, since it may only
        // follow from them; the return value is false either way.
        if (!diag_.has_errors()) {
            diag_.error(Pos{}, programs.empty() ? "no PROGRAM and no CONFIGURATION: nothing to run"
                                                : "no CONFIGURATION, and more than one PROGRAM: write a CONFIGURATION "
                                                  "that says which programs run with which task");
        }
        return false;
    }
    Configuration &c = model_.configuration;
    c.name = programs[0]->name;
    c.cpp_name = cpp_identifier(c.name);
    c.where = programs[0]->where;
    c.implicit = true;
    auto r = std::make_unique<Resource>();
    r->name = "RES0";
    r->cpp_name = "RES0";
    r->where = programs[0]->where;
    auto t = std::make_unique<Task>();
    t->name = "TASK0";
    t->cpp_name = "TASK0";
    t->interval_ns = kDefaultIntervalNs;
    t->resource = r.get();
    t->where = programs[0]->where;
    auto i = std::make_unique<ProgramInstance>();
    i->name = "INSTANCE0";
    i->cpp_name = "RES0__INSTANCE0";
    i->program = programs[0];
    i->task = t.get();
    i->resource = r.get();
    i->where = programs[0]->where;
    // Ownership moves here, after the raw pointers were taken with get(). Moving a unique_ptr does
    // not move the object it owns, so i->task, i->resource and t->resource stay valid. The
    // resource goes last because its two lists are filled through r.
    r->tasks.push_back(std::move(t));
    r->instances.push_back(std::move(i));
    c.resources.push_back(std::move(r));
    model_.common_tick_ns = kDefaultIntervalNs;
    // Zero stands for a wrap of one tick, as at the end of resolve_configuration: a single task
    // has a period of exactly one common tick.
    model_.greatest_tick_count = 0;
    return true;
}

// First half of the work: names, globals and resources, without tasks or programs. It needs
// configuration_ to be set, and it must run before resolve_configuration, which expects one model
// resource for each one in the syntax tree, in the same order.
void Resolver::declare_configuration() {
    const ast::Configuration &a = *configuration_;
    Configuration &c = model_.configuration;
    c.name = a.name.name;
    c.cpp_name = cpp_name_for(a.name);
    c.where = a.name.pos;
    // Globals of the configuration itself get an empty prefix, while those of a resource are
    // declared below with the resource's C++ name.
    declare_globals(a.globals, c.globals, "");
    for (const ast::Resource &ar : a.resources) {
        auto r = std::make_unique<Resource>();
        r->name = ar.implicit || ar.name.empty() ? "RES0" : ar.name.name;
        r->cpp_name = ar.implicit || ar.name.empty() ? "RES0" : cpp_name_for(ar.name);
        // An implicit resource was never written, so messages about it point at the
        // configuration's name.
        r->where = ar.implicit ? a.name.pos : ar.name.pos;
        for (const auto &other : c.resources) {
            // A duplicate is reported but still appended below. Dropping it would shift the
            // indexes by which resolve_configuration pairs syntax and model resources.
            if (same_name(other->name, r->name)) {
                diag_.error(r->where, "resource '" + r->name + "' is declared twice");
                diag_.note(other->where, "the first declaration is here");
            }
        }
        declare_globals(ar.globals, r->globals, r->cpp_name);
        c.resources.push_back(std::move(r));
    }
}

// Second half: fills the resources made by declare_configuration. Within a resource the tasks come
// before the program instances, because an instance looks its task up by name; the tick is
// computed last, when the intervals of all resources are known.
void Resolver::resolve_configuration() {
    const ast::Configuration &a = *configuration_;
    Configuration &c = model_.configuration;
    // Accepted tasks of all resources, not owned here. The list serves the duplicate check across
    // resources and the tick computation at the end.
    std::vector<Task *> tasks;
    size_t task_index = 0;
    for (size_t resource_index = 0; resource_index < a.resources.size(); ++resource_index) {
        const ast::Resource &ar = a.resources[resource_index];
        Resource &res = *c.resources[resource_index];

        for (const ast::Task &at : ar.tasks) {
            bool duplicate = false;
            for (const Task *other : tasks) {
                if (same_name(other->name, at.name.name)) {
                    diag_.error(at.name.pos, "task '" + at.name.name + "' is declared twice in configuration " + c.name);
                    diag_.note(other->where, "the first declaration is here");
                    duplicate = true;
                }
            }
            // The second task is dropped whole, so its settings are not checked. An instance in
            // the same resource as the first declaration binds to that first one.
            if (duplicate) continue;
            auto t = std::make_unique<Task>();
            t->name = at.name.name;
            t->cpp_name = cpp_name_for(at.name);
            t->where = at.name.pos;
            t->resource = &res;
            // Counts accepted tasks through the whole configuration and does not restart at each
            // resource.
            t->declaration_index = task_index++;
            if (at.interval != nullptr) {
                Value v;
                // No POU is given as scope, so names in the expression can only be global
                // constants or enumeration values. A failed evaluation leaves interval_ns at its
                // default and the task is still kept.
                if (evaluate(*at.interval, nullptr, v)) {
                    // Dates and times of day are also held as Kind::Time, so the kind alone would
                    // let DATE literals through; the type has to be TIME itself.
                    if (v.kind != Value::Kind::Time || v.type == nullptr || !v.type->is_time()) {
                        diag_.error(at.interval->pos, "the INTERVAL of task '" + t->name + "' must be a TIME, found " +
                                                          (v.type ? v.type->name : std::string("a number")));
                    } else if (v.nanoseconds <= 0) {
                        // The bound is the greatest signed 32-bit number of seconds, about 68
                        // years. Written in nanoseconds it still fits int64_t.
                        diag_.error(at.interval->pos, "the INTERVAL of task '" + t->name + "' must be positive");
                    } else if (v.nanoseconds > int64_t{2147483647} * 1000000000) {
                        diag_.error(at.interval->pos, "the INTERVAL of task '" + t->name + "' is too long");
                    } else {
                        t->interval_ns = v.nanoseconds;
                    }
                }
            }
            if (at.priority != nullptr) {
                int64_t p = 0;
                if (integer(*at.priority, nullptr, "a task's PRIORITY", p)) {
                    if (p < 0 || p > 65535) {
                        diag_.error(at.priority->pos, "the PRIORITY of task '" + t->name + "' must be 0..65535 (0 first)");
                    } else {
                        t->priority = p;
                    }
                }
            }
            if (at.single != nullptr) {
                const Variable *g = nullptr;
                // Only a bare name can match; a literal or a larger expression leaves g null and
                // gets the same message as an unknown global.
                if (at.single->is<ast::Name>()) g = model_.find_global(at.single->as<ast::Name>().ident.name);
                if (g == nullptr) {
                    diag_.error(at.single->pos, "the SINGLE of task '" + t->name + "' must name a global BOOL variable");
                } else if (g->type == nullptr || !g->type->is_bool()) {
                    diag_.error(at.single->pos, "the SINGLE of task '" + t->name + "' names '" + g->name + "' of type " +
                                                    (g->type ? g->type->name : std::string("?")) + ", not a BOOL");
                } else {
                    t->single = g;
                }
            }
            // Asks whether a setting was written, not whether it was valid, so a task with a bad
            // INTERVAL does not get a second error here.
            if (at.interval == nullptr && at.single == nullptr) {
                diag_.error(at.name.pos, "task '" + t->name + "' needs an INTERVAL or a SINGLE");
            }
            tasks.push_back(t.get());
            res.tasks.push_back(std::move(t));
        }

        for (const ast::ProgramInstance &ai : ar.programs) {
            auto i = std::make_unique<ProgramInstance>();
            i->name = ai.name.name;
            i->where = ai.name.pos;
            i->resource = &res;
            i->retain = ai.retain;
            i->cpp_name = res.cpp_name + "__" + cpp_name_for(ai.name);
            for (const auto &r2 : c.resources) {
                for (const auto &other : r2->instances) {
                    // Instance names need to be unique only inside one resource. The same name in
                    // two resources is fine, because the C++ name starts with the resource: RES0
                    // and INSTANCE0 give RES0__INSTANCE0.
                    if (r2.get() == &res && same_name(other->name, i->name)) {
                        diag_.error(ai.name.pos, "program instance '" + i->name + "' is declared twice in " + res.name);
                        diag_.note(other->where, "the first declaration is here");
                    }
                }
            }
            // Each failing branch leaves i->program null, and the instance is then left out of the
            // model at the end of this loop body. Its task and bindings are still checked first,
            // so their errors appear in the same run.
            const Pou *p = model_.find_pou(ai.type.name);
            if (p == nullptr) {
                std::vector<std::string> names;
                for (const auto &q : model_.pous) {
                    if (q->kind == PouKind::Program) names.push_back(q->name);
                }
                std::string hint = did_you_mean(ai.type.name, names);
                diag_.error(ai.type.pos, "unknown PROGRAM '" + ai.type.name + "'" +
                                             (hint.empty() ? "" : "; did you mean '" + hint + "'?"));
            } else if (p->kind != PouKind::Program) {
                diag_.error(ai.type.pos, "'" + p->name + "' is a " + pou_kind_name(p->kind) + ", not a PROGRAM");
            } else if (p->library) {
                diag_.error(ai.type.pos, "'" + p->name + "' is a library block");
            } else {
                i->program = p;
            }
            if (!ai.task.empty()) {
                // Looks only at the tasks of the instance's own resource; a task of another
                // resource counts as unknown even though task names are unique across the
                // configuration.
                for (const auto &t : res.tasks) {
                    if (same_name(t->name, ai.task.name)) i->task = t.get();
                }
                if (i->task == nullptr) {
                    std::vector<std::string> names;
                    for (const auto &t : res.tasks) names.push_back(t->name);
                    std::string hint = did_you_mean(ai.task.name, names);
                    diag_.error(ai.task.pos, "resource " + res.name + " has no task '" + ai.task.name + "'" +
                                                 (hint.empty() ? "" : "; did you mean '" + hint + "'?"));
                }
            }
            if (!ai.args.empty()) {
                diag_.error(ai.args.front().pos, "bindings of a program instance's variables are not supported");
            }
            // Keeps the rule that every instance stored here has a program, which check_table_size
            // relies on when it reads i->program->type.
            if (i->program != nullptr) res.instances.push_back(std::move(i));
        }
    }
    if (model_.all_instances().empty() && !diag_.has_errors()) {
        diag_.error(a.name.pos, "configuration " + c.name + " runs no program");
    }

    // The common tick and the wrap of __tick.
    int64_t tick = 0;
    for (const Task *t : tasks) {
        // Tasks without a valid interval take no part. With 20 ms and 50 ms the tick becomes 10
        // ms, the periods are 2 and 5 ticks, and the wrap below is 10.
        if (t->interval_ns > 0) tick = tick == 0 ? t->interval_ns : std::gcd(tick, t->interval_ns);
    }
    // Reached when no task has an interval, for example when all are triggered by SINGLE; the tick
    // must not stay zero.
    if (tick == 0) tick = kDefaultIntervalNs;
    model_.common_tick_ns = tick;
    uint64_t wrap = 1;
    for (const Task *t : tasks) {
        if (t->interval_ns <= 0) continue;
        // Exact, since tick divides every positive interval in the list.
        uint64_t period = static_cast<uint64_t>(t->interval_ns / tick);
        wrap = std::lcm(wrap, period);
        if (wrap > kMaxTickWrap) {
            diag_.error(t->where, "the task intervals have no common rhythm within 2^32 ticks of " +
                                      std::to_string(tick) + " ns: choose intervals with a larger common divisor");
            wrap = 1;
            break;
        }
    }
    // A wrap of 1 is stored as 0, which is also the value left after the error above.
    model_.greatest_tick_count = wrap == 1 ? 0 : wrap;
}

// Adds up the cells and bytes of all globals and program instances and stops at the first one that
// crosses a limit, so at most one error comes out and it names that variable or instance.
void Resolver::check_table_size() {
    // The variable table's size: its walk, the names file and the table
    // itself grow with it.
    uint64_t entries = 0, bytes = 0;
    auto add = [&](const Type *t, Pos where, const std::string &what) {
        // Each addend is cut to one more than the limit: still enough to trip the check below, but
        // too small to overflow the sum. A type of 2^40 cells counts as 1048577.
        entries += std::min<uint64_t>(cell_count(t), kMaxTableEntries + 1);
        bytes += std::min<uint64_t>(storage_bytes(t), kMaxBytes + 1);
        if (entries > kMaxTableEntries) {
            diag_.error(where, "the variable table would have more than " + std::to_string(kMaxTableEntries) +
                                   " entries with " + what);
            return false;
        }
        if (bytes > kMaxBytes) {
            diag_.error(where, "the application's variables would take more than 1 GiB with " + what);
            return false;
        }
        return true;
    };
    for (const Variable *g : model_.all_globals()) {
        // A global whose type could not be resolved is skipped.
        if (g->type != nullptr && !add(g->type, g->where, "global '" + g->name + "'")) return;
    }
    for (const ProgramInstance *i : model_.all_instances()) {
        // Every instance counts the full size of its program, so two instances of one PROGRAM
        // count twice.
        if (!add(i->program->type, i->where, "program instance '" + i->name + "'")) return;
    }
}

}  // namespace talvane::compiler
