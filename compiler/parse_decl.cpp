// Grammar rules of declarations: POUs, variable sections,
// written types, initial values, TYPE blocks, INIT_ORDER and the
// configuration with its resources, tasks and program instances.
#include "compiler/parser_internal.h"

namespace talvane::compiler {

// Reads declarations from the token stream by recursive descent and builds the syntax tree,
// without resolving names or evaluating expressions. Control enters here with one top-level
// declaration, and the leading token picks the rule that consumes it. POUs, configurations and
// resources gather their variables through var_section, while var_decls also serves structure
// members, and written types and initial values nest by recursion. A syntax error is thrown as
// SyntaxError and caught around single declarations, where sync_declaration skips ahead so that
// later ones are still read. The unit's `order` list keeps the source order across its separate
// lists.
void Parser::top_level(ast::Unit &unit) {
    switch (kind()) {
    case Tok::kw_program:
    case Tok::kw_function:
    case Tok::kw_function_block: {
        // Listed in `order` only once parsed whole: a declaration that
        // failed is not in the unit.
        auto p = pou();
        // The size is taken before the push, so it is the index the new element will get: the
        // first POU is recorded as index 0.
        unit.order.push_back({ast::TopLevel::Kind::pou, unit.pous.size()});
        unit.pous.push_back(std::move(p));
        return;
    }
    case Tok::kw_type:
        type_block(unit);
        return;
    case Tok::kw_var_global: {
        ast::VarSection globals = var_section();
        unit.order.push_back({ast::TopLevel::Kind::globals, unit.globals.size()});
        unit.globals.push_back(std::move(globals));
        return;
    }
    case Tok::kw_configuration: {
        auto c = configuration();
        unit.order.push_back({ast::TopLevel::Kind::configuration, unit.configurations.size()});
        unit.configurations.push_back(std::move(c));
        return;
    }
    case Tok::semicolon:
        advance();  // a stray ';' after an END_ keyword, as some exports write
        return;
    default:
        fail_expected("PROGRAM, FUNCTION_BLOCK, FUNCTION, TYPE, VAR_GLOBAL or CONFIGURATION");
    }
}

// Looks at the current token without consuming it. The loops over sections rely on it, and
// var_decls uses it to notice a missing END_VAR. A section keyword added here also needs a case in
// var_section, whose default reads it as a plain VAR.
bool Parser::at_section_start() const {
    switch (kind()) {
    case Tok::kw_var:
    case Tok::kw_var_input:
    case Tok::kw_var_output:
    case Tok::kw_var_in_out:
    case Tok::kw_var_temp:
    case Tok::kw_var_global:
    case Tok::kw_var_external:
    case Tok::kw_var_access:
    case Tok::kw_var_config:
        return true;
    default:
        return false;
    }
}

// Reads the header, then sections and INIT_ORDER clauses in whatever order they come, then the
// statements up to the END_ keyword that matches the opening one.
std::unique_ptr<ast::Pou> Parser::pou() {
    auto p = std::make_unique<ast::Pou>();
    p->pos = tok().pos;
    Tok end = Tok::kw_end_program;
    const char *what = "program name";
    // PROGRAM takes the default branch and keeps the END_ keyword and the wording set above.
    switch (advance().kind) {
    case Tok::kw_function:
        p->kind = ast::PouKind::function;
        end = Tok::kw_end_function;
        what = "function name";
        break;
    case Tok::kw_function_block:
        p->kind = ast::PouKind::function_block;
        end = Tok::kw_end_function_block;
        what = "function block name";
        break;
    default:
        break;
    }
    p->name = expect_ident(what);
    // Only a function may have a result type, and a missing one is not an error here: the result
    // is simply left unset.
    if (p->kind == ast::PouKind::function && accept(Tok::colon)) p->result = type_spec();
    // The header's declarations: sections, and the INIT_ORDER extension,
    // each recovered on its own.
    while (true) {
        if (at_section_start()) {
            p->sections.push_back(var_section());
        } else if (at_contextual("INIT_ORDER") && peek(1).kind == Tok::ident) {
            // INIT_ORDER is not reserved. It opens a list only when a name follows, so `INIT_ORDER
            // := 1;` ends the header and is read as the first statement.
            try {
                init_order(p->init_order);
            } catch (const SyntaxError &) {
                sync_declaration();
            }
        } else {
            break;
        }
    }
    p->body = statement_list();
    p->end_pos = tok().pos;
    if (!at(end)) {
        const std::string expected = std::string("'") + token_name(end) + "'";
        // The statements stopped at something that neither ends this POU nor starts another
        // declaration. This error leaves the function, so the POU is dropped.
        if (!at(Tok::eof) && !at_top_level_start()) fail_expected(expected);
        // The next POU begins (or the file ends): the END_ is assumed, and
        // the POU kept.
        report(tok().pos, "expected " + expected + " at the end of " + p->name.name + ", found " + describe(tok()));
        return p;
    }
    advance();
    // The ';' after the END_ keyword is optional.
    accept(Tok::semicolon);
    return p;
}

// Reads at least one name. An error is caught in the loop of pou(), and the names read before it
// stay in the list.
void Parser::init_order(ast::InitOrder &order) {
    order.pos = tok().pos;
    order.present = true;
    advance();  // INIT_ORDER
    do {
        // EN and ENO are names here too: the blocks' implicit variables.
        order.names.push_back(expect_ident("variable name in INIT_ORDER"));
    } while (accept(Tok::comma));
    expect(Tok::semicolon, "',' or ';' in INIT_ORDER");
}

// Consumes the section keyword, any qualifiers, the declarations and END_VAR. The caller must
// already have checked at_section_start, because the first token is taken without a test.
ast::VarSection Parser::var_section() {
    ast::VarSection s;
    s.pos = tok().pos;
    switch (advance().kind) {
    case Tok::kw_var_input: s.kind = ast::SectionKind::input; break;
    case Tok::kw_var_output: s.kind = ast::SectionKind::output; break;
    case Tok::kw_var_in_out: s.kind = ast::SectionKind::in_out; break;
    case Tok::kw_var_temp: s.kind = ast::SectionKind::temp; break;
    case Tok::kw_var_global: s.kind = ast::SectionKind::global; break;
    case Tok::kw_var_external: s.kind = ast::SectionKind::external; break;
    case Tok::kw_var_access: s.kind = ast::SectionKind::access; break;
    case Tok::kw_var_config: s.kind = ast::SectionKind::config; break;
    default: s.kind = ast::SectionKind::var; break;
    }
    // Qualifiers may come in any order and number. They are only recorded as flags, and
    // contradictory ones such as RETAIN with NON_RETAIN are not refused here.
    while (true) {
        if (accept(Tok::kw_constant)) s.constant = true;
        else if (accept(Tok::kw_retain)) s.retain = true;
        else if (accept(Tok::kw_non_retain)) s.non_retain = true;
        else if (at_contextual("PERSISTENT") && peek(1).kind != Tok::colon && peek(1).kind != Tok::comma) {
            // The vendor's PERSISTENT is no reserved word: a variable may be
            // called so (PERSISTENT : INT).
            advance();
            s.persistent = true;
        }
        else break;
    }
    // Returns at END_VAR, or earlier where the text stops looking like declarations; the step
    // after it deals with both.
    var_decls(s.decls, Tok::kw_end_var);
    // No ';' is taken after END_VAR: in a POU it is the body's first
    // (empty) statement, which makes the body a generated one. A missing
    // END_VAR is assumed where the statements or the next section begin,
    // so the rest of the POU is still read.
    expect_or_assume(Tok::kw_end_var, "'END_VAR'");
    return s;
}

// Declarations up to `end` (END_VAR or END_STRUCT), each recovered on its
// own: one bad line costs one error.
void Parser::var_decls(std::vector<ast::VarDecl> &out, Tok end) {
    while (!at(end) && !at(Tok::eof)) {
        // Remembered so that the handler below can tell whether recovery moved forward.
        const size_t start = index_;
        try {
            // A keyword before ':' or ',' is clearly meant as a name, as in `FUNCTION : INT;`.
            // This test must precede the next one, which would take the keyword for the end of the
            // section.
            if (is_keyword(kind()) && (peek(1).kind == Tok::colon || peek(1).kind == Tok::comma))
                fail(tok().pos, std::string("'") + token_name(kind()) + "' is a reserved word and cannot name a variable");
            // Not a declaration: a missing END_VAR most likely; let the
            // caller report what it expected.
            if (!at(Tok::ident) && (at_section_start() || is_keyword(kind()))) return;
            // One token of lookahead separates a declaration from a statement: `x : INT` and `x, y
            // : INT` go on, while `x := 1`, `fb(`, `s.m`, `a[` and `p^` mean that the END keyword
            // is missing.
            if (at(Tok::ident)) {
                const Tok next = peek(1).kind;
                if (next == Tok::assign || next == Tok::lparen || next == Tok::dot || next == Tok::lbracket ||
                    next == Tok::caret)
                    return;  // a statement: the body has begun
                // END_VARR for END_VAR: said, and read as the keyword.
                if (next != Tok::colon && next != Tok::comma && next != Tok::kw_at &&
                    !did_you_mean(tok().text, {token_name(end)}).empty()) {
                    // Reported without throwing, since the section can be closed normally once the
                    // misspelling is understood.
                    report(tok().pos, "expected a declaration or '" + std::string(token_name(end)) + "', found " +
                                          describe(tok()) + "; did you mean '" + token_name(end) + "'?");
                    // Changing the token in place makes the caller's check for the END keyword
                    // succeed, so the misspelling costs one error and not two.
                    tokens_[index_].kind = end;
                    return;
                }
            }
            // A declaration is added only when read through its ';', so a failed one leaves
            // nothing half-built in the list.
            out.push_back(var_decl());
        } catch (const SyntaxError &) {
            sync_declaration();
            // Without this return, a recovery that stays on the same token would repeat the same
            // error forever.
            if (index_ == start) return;  // at END_VAR or the end of the POU: the caller reports it
        }
    }
}

// Reads `a, b : T := value;` as one declaration with several names that share the type and the
// initial value.
ast::VarDecl Parser::var_decl() {
    ast::VarDecl d;
    d.pos = tok().pos;
    do {
        d.names.push_back(expect_ident("variable name"));
    } while (accept(Tok::comma));
    if (accept(Tok::kw_at)) {
        // The loop above has read at least one name, so a count other than 1 means two or more and
        // names[1] exists. The error points at that second name.
        if (d.names.size() != 1) fail(d.names[1].pos, "a located declaration (AT %...) declares one variable only");
        d.has_location = true;
        d.location = location();
    }
    expect(Tok::colon, "':' and a type");
    d.type = type_spec();
    // At most one edge qualifier is taken, and it must stand between the type and the initial
    // value.
    if (accept_contextual("R_EDGE")) d.r_edge = true;
    else if (accept_contextual("F_EDGE")) d.f_edge = true;
    // The declaration form of the initial value is used because it also accepts an array's values
    // without brackets.
    if (accept(Tok::assign)) d.init = declaration_initializer();
    expect(Tok::semicolon, "';' after the declaration");
    return d;
}

// The token already carries the parsed location, so nothing is decoded here. One whose area is 0
// is refused like any other wrong token.
ast::Location Parser::location() {
    if (!at(Tok::location) || tok().location.area == 0) fail_expected("a direct location such as %IX0.0");
    return advance().location;
}

// The first token chooses the form. ARRAY, STRING and enumerations build their node in their own
// rule, and the remaining forms fill the node made here. The rule calls itself for element and
// target types, so each level sets up a DepthGuard.
ast::TypeSpecPtr Parser::type_spec() {
    DepthGuard guard(*this, tok().pos);
    auto ts = std::make_unique<ast::TypeSpec>();
    ts->pos = tok().pos;
    switch (kind()) {
    case Tok::kw_array:
        return array_spec();
    case Tok::kw_string:
    case Tok::kw_wstring: {
        // Read before string_spec consumes the keyword, which is the only thing that tells the two
        // string types apart.
        const bool wide = at(Tok::kw_wstring);
        return string_spec(wide);
    }
    case Tok::kw_struct:
        advance();
        ts->kind = ast::TypeSpec::Kind::structure;
        // Members follow the same rules as variables, including recovery, so one bad member does
        // not lose the structure.
        var_decls(ts->members, Tok::kw_end_struct);
        // No ';' is consumed here. It belongs to the declaration around the type, and type_block
        // accepts its absence after a structure.
        expect(Tok::kw_end_struct, "'END_STRUCT'");
        return ts;
    case Tok::kw_ref_to:
        advance();
        ts->kind = ast::TypeSpec::Kind::ref_to;
        ts->element = type_spec();
        return ts;
    case Tok::lparen:
        // An empty base tells enum_spec that no type name came before the list.
        return enum_spec(ts->pos, ast::Ident{});
    case Tok::ident:
        break;
    default:
        fail_expected("a type");
    }
    // POINTER TO T: the vendor's spelling of REF_TO.
    if (at_contextual("POINTER") && peek(1).kind == Tok::kw_to) {
        // Two tokens go, POINTER and TO. POINTER without TO falls through and is read as an
        // ordinary type name.
        advance();
        advance();
        ts->kind = ast::TypeSpec::Kind::ref_to;
        // The kind is the same as for REF_TO, and this flag alone keeps the difference in
        // spelling.
        ts->pointer = true;
        ts->element = type_spec();
        return ts;
    }
    ts->name = ident_of(advance());
    // The current token is '(', so peek(1) is the first token inside and peek(2) the one after it.
    // In `INT (A, B)` a name is followed by ',', which makes an enumeration. In `INT(LOW..HIGH)`
    // the name is followed by '..', and in `INT(0..100)` there is no name first, so both are
    // subranges.
    if (at(Tok::lparen)) {
        // INT(0..100) is a subrange; INT (A, B := 2) an enumeration on INT.
        const Token &after = peek(1);
        const Tok next2 = peek(2).kind;
        if (after.kind == Tok::ident && (next2 == Tok::comma || next2 == Tok::rparen || next2 == Tok::assign))
            return enum_spec(ts->pos, ts->name);
        advance();
        ts->kind = ast::TypeSpec::Kind::subrange;
        ts->range.pos = tok().pos;
        // The bounds stay expressions: they may name constants, and their order is not checked
        // here.
        ts->range.low = expression();
        expect(Tok::dotdot, "'..' in the subrange");
        ts->range.high = expression();
        expect(Tok::rparen, "')' after the subrange");
    }
    return ts;
}

// Dimensions inside one pair of brackets become entries of `dims` in one node, so `ARRAY[1..2,
// 1..3] OF INT` has two. `ARRAY[1..2] OF ARRAY[1..3] OF INT` gives one node as the element of
// another.
ast::TypeSpecPtr Parser::array_spec() {
    auto ts = std::make_unique<ast::TypeSpec>();
    ts->kind = ast::TypeSpec::Kind::array;
    ts->pos = advance().pos;  // ARRAY
    expect(Tok::lbracket, "'[' after ARRAY");
    do {
        if (at(Tok::star)) {
            // ARRAY[*]: a VAR_IN_OUT of any length.
            advance();
            ts->any_length = true;
            // Null bounds mark the open dimension, so code that reads `dims` must test any_length
            // or the bounds before using them.
            ts->dims.push_back(ast::Subrange{tok().pos, nullptr, nullptr});
            // In a do-while, continue jumps to the condition, so the ',' is still tested and
            // `ARRAY[*, *]` yields two open dimensions.
            continue;
        }
        ast::Subrange r;
        r.pos = tok().pos;
        r.low = expression();
        expect(Tok::dotdot, "'..' between the bounds");
        r.high = expression();
        ts->dims.push_back(std::move(r));
    } while (accept(Tok::comma));
    expect(Tok::rbracket, "']' or ',' after the bounds");
    expect(Tok::kw_of, "OF after the array's bounds");
    ts->element = type_spec();
    return ts;
}

ast::TypeSpecPtr Parser::string_spec(bool wide) {
    auto ts = std::make_unique<ast::TypeSpec>();
    ts->kind = ast::TypeSpec::Kind::string;
    ts->pos = advance().pos;
    ts->wide = wide;
    // STRING[n], and the older STRING(n).
    if (at(Tok::lbracket) || at(Tok::lparen)) {
        // The closing token is chosen while the opening one is still current, so `STRING[20)` is
        // an error.
        const Tok close = at(Tok::lbracket) ? Tok::rbracket : Tok::rparen;
        advance();
        ts->length = expression();
        expect(close, close == Tok::rbracket ? "']' after the string length" : "')' after the string length");
    }
    // Without brackets the length stays null, and no default is filled in here.
    return ts;
}

// Serves `(A, B)`, `INT (A, B)` and `(A, B) INT`. A base read before the list is passed in, and
// the position is the caller's, so the node starts at that base name when there is one.
ast::TypeSpecPtr Parser::enum_spec(Pos pos, ast::Ident base) {
    auto ts = std::make_unique<ast::TypeSpec>();
    ts->kind = ast::TypeSpec::Kind::enumeration;
    ts->pos = pos;
    expect(Tok::lparen);
    do {
        ast::EnumValue v;
        v.name = expect_ident("enumeration value");
        // A value without ':=' is left unset; no number is assigned to it here.
        if (accept(Tok::assign)) v.value = expression();
        ts->values.push_back(std::move(v));
    } while (accept(Tok::comma));
    expect(Tok::rparen, "',' or ')' in the enumeration");
    // The vendor's form puts the base type after the list: (A, B) INT.
    if (base.empty() && at(Tok::ident)) base = ident_of(advance());
    // Both places for the base end up in the same field: `INT (A, B)` and `(A, B) INT` give the
    // name INT, and a plain `(A, B)` leaves it empty.
    ts->name = std::move(base);
    return ts;
}

// The elements of an array's initial value, up to the first that no ','
// follows.
void Parser::array_items(ast::Initializer &init) {
    do {
        ast::ArrayInitItem item;
        item.pos = tok().pos;
        // 3(7): seven three times; 2(): two default elements.
        if (at(Tok::integer) && peek(1).kind == Tok::lparen) {
            // The count is built from the token before the advances below, because tok() then
            // refers to something else.
            auto count = std::make_unique<ast::Literal>(tok().pos);
            count->lit = ast::LiteralKind::integer;
            count->text = std::string(tok().text);
            count->magnitude = tok().magnitude;
            item.count = std::move(count);
            // Two tokens are consumed, the count and its '('.
            advance();
            advance();
            // For `2()` the value stays null while the count is set, which is how two default
            // elements are told from two written ones.
            if (!at(Tok::rparen)) item.value = initializer();
            expect(Tok::rparen, "')' after the repeated value");
        } else {
            // An element may itself be a bracketed list or a structure value, since initializer
            // handles every form.
            item.value = initializer();
        }
        init.items.push_back(std::move(item));
    } while (accept(Tok::comma));
}

// The initial value after ':=' in a declaration. Besides the standard's
// forms, the older vendor form of an array's values without brackets
// (`A : ARRAY[1..3] OF INT := 1, 2, 3;`, `:= 10(0);`) is read as the
// bracketed list: nothing else may follow an initial value with a ','.
ast::InitPtr Parser::declaration_initializer() {
    const Pos pos = tok().pos;
    // Must be tested first: initializer would take the 10 of `10(0)` as a complete expression and
    // leave the '(' unread.
    const bool repeat_first = at(Tok::integer) && peek(1).kind == Tok::lparen;
    ast::InitPtr first;
    if (!repeat_first) {
        first = initializer();
        // Without a ',' the value is returned as it is, so `:= 5` stays an expression and does not
        // become a list of one.
        if (!at(Tok::comma)) return first;
    }
    auto list = std::make_unique<ast::Initializer>();
    list->kind = ast::Initializer::Kind::array;
    list->pos = pos;
    if (first) {
        // The position is copied out before `first` is moved into the item. For `:= 1, 2, 3` this
        // item holds 1, the ',' is skipped, and array_items adds 2 and 3.
        const Pos first_pos = first->pos;
        list->items.push_back(ast::ArrayInitItem{first_pos, nullptr, std::move(first)});
        advance();  // ','
    }
    array_items(*list);
    return list;
}

// Reads one value and leaves a following ',' to the caller, which is what lets array items,
// structure members and bracketless lists share it.
ast::InitPtr Parser::initializer() {
    DepthGuard guard(*this, tok().pos);
    auto init = std::make_unique<ast::Initializer>();
    init->pos = tok().pos;
    if (accept(Tok::lbracket)) {
        init->kind = ast::Initializer::Kind::array;
        // Empty brackets are refused here, because array_items expects at least one element.
        if (at(Tok::rbracket)) fail_expected("an initial value");
        array_items(*init);
        expect(Tok::rbracket, "',' or ']' in the array's initial value");
        return init;
    }
    // A '(' may also open an ordinary expression. Only a name and ':=' after it make a structure
    // value: `(x := 1)` is one, `(x + 1)` is not.
    if (at(Tok::lparen) && peek(1).kind == Tok::ident && peek(2).kind == Tok::assign) {
        init->kind = ast::Initializer::Kind::structure;
        advance();
        do {
            ast::StructInitItem m;
            m.pos = tok().pos;
            m.member = expect_ident("member name");
            expect(Tok::assign, "':=' after the member name");
            m.value = initializer();
            init->members.push_back(std::move(m));
        } while (accept(Tok::comma));
        expect(Tok::rparen, "',' or ')' in the structure's initial value");
        return init;
    }
    init->kind = ast::Initializer::Kind::expr;
    init->expr = expression();
    return init;
}

// Reads the declarations between TYPE and END_TYPE. Each is recovered on its own, so those before
// and after a bad one are kept.
void Parser::type_block(ast::Unit &unit) {
    advance();  // TYPE
    while (!at(Tok::kw_end_type) && !at(Tok::eof)) {
        // This check stands outside the try, so a token that cannot begin a type name ends the
        // whole block with an error instead of being skipped.
        if (!at(Tok::ident)) fail_expected("a type name or END_TYPE");
        try {
            ast::TypeDecl t;
            t.pos = tok().pos;
            t.name = ident_of(advance());
            expect(Tok::colon, "':' after the type name");
            t.type_spec = type_spec();
            if (accept(Tok::assign)) t.init = declaration_initializer();
            // After END_STRUCT the ';' is often left out.
            const bool structure = t.type_spec->kind == ast::TypeSpec::Kind::structure;
            // The ';' is consumed whenever it is there; only a structure may go without it.
            if (!accept(Tok::semicolon) && !structure) fail_expected("';' after the type declaration");
            unit.order.push_back({ast::TopLevel::Kind::type, unit.types.size()});
            unit.types.push_back(std::move(t));
        } catch (const SyntaxError &) {
            sync_declaration();
        }
    }
    expect(Tok::kw_end_type, "'END_TYPE'");
    accept(Tok::semicolon);
}

// Reads the configuration's own sections, then either named resources or the short form without
// RESOURCE, then trailing sections. Both groups of sections go to the same `globals` list.
std::unique_ptr<ast::Configuration> Parser::configuration() {
    auto c = std::make_unique<ast::Configuration>();
    c->pos = advance().pos;
    c->name = expect_ident("configuration name");
    while (at_section_start()) c->globals.push_back(var_section());
    // RESOURCE is not a reserved word, so a name must follow before it counts as the start of a
    // resource.
    while (at_contextual("RESOURCE") && peek(1).kind == Tok::ident) {
        ast::Resource r;
        r.pos = advance().pos;
        r.name = expect_ident("resource name");
        if (accept_contextual("ON")) r.on = expect_ident("processor name after ON");
        resource_body(r, Tok::kw_end_resource);
        expect(Tok::kw_end_resource, "'END_RESOURCE'");
        accept(Tok::semicolon);
        c->resources.push_back(std::move(r));
    }
    if (c->resources.empty() && (at_contextual("TASK") || at(Tok::kw_program))) {
        // Tasks and programs straight in the configuration: one resource
        // without a name holds them.
        ast::Resource r;
        r.pos = tok().pos;
        r.implicit = true;
        // With END_CONFIGURATION as its end, the body stops in front of that keyword and leaves it
        // for the check below. Sections met after the first task or program on this path go to the
        // resource, not to the configuration.
        resource_body(r, Tok::kw_end_configuration);
        c->resources.push_back(std::move(r));
    }
    while (at_section_start()) c->globals.push_back(var_section());  // VAR_ACCESS, VAR_CONFIG
    c->end_pos = tok().pos;
    // The message mentions RESOURCE only when none was read, since that is then the likelier
    // omission.
    expect(Tok::kw_end_configuration, c->resources.empty() ? "RESOURCE or 'END_CONFIGURATION'" : "'END_CONFIGURATION'");
    accept(Tok::semicolon);
    return c;
}

// Reads sections, tasks and program instances in any order, up to `end`, which is left for the
// caller to consume.
void Parser::resource_body(ast::Resource &r, Tok end) {
    while (!at(end) && !at(Tok::eof)) {
        const size_t start = index_;
        try {
            if (at_section_start()) {
                r.globals.push_back(var_section());
            } else if (at_contextual("TASK")) {
                r.tasks.push_back(task());
            } else if (at(Tok::kw_program)) {
                r.programs.push_back(program_instance());
            } else {
                fail_expected(std::string("TASK, PROGRAM, VAR_GLOBAL or '") + token_name(end) + "'");
            }
        } catch (const SyntaxError &) {
            sync_declaration();
            // Recovery has reached the end of an enclosing construct or a new declaration.
            // Returning lets the caller's own check deal with it, where going on would consume
            // tokens that belong outside.
            if (at(Tok::kw_end_configuration) || at(Tok::kw_end_resource) || at_top_level_start()) return;
            if (index_ == start) advance();  // always make progress
        }
    }
}

// Reads `TASK name(property := value, ...);`. Values stay unevaluated expressions, and a property
// that is not written leaves its field null.
ast::Task Parser::task() {
    ast::Task t;
    t.pos = advance().pos;
    t.name = expect_ident("task name");
    expect(Tok::lparen, "'(' and the task's INTERVAL or PRIORITY");
    // Empty parentheses are accepted by the grammar, so `TASK t();` parses with no property set.
    if (!at(Tok::rparen)) {
        do {
            const ast::Ident property = expect_ident("INTERVAL, PRIORITY or SINGLE");
            expect(Tok::assign, "':=' after the task property");
            ast::ExprPtr value = expression();
            // The name selects the field to fill, so one path handles the three properties in any
            // order. The comparison is with upper-case words and uses `key`, while the message for
            // an unknown property shows the name as written.
            ast::ExprPtr *slot = property.key == "INTERVAL"   ? &t.interval
                                 : property.key == "PRIORITY" ? &t.priority
                                 : property.key == "SINGLE"   ? &t.single
                                                              : nullptr;
            if (!slot) fail(property.pos, "unknown task property '" + property.name + "': expected INTERVAL, PRIORITY or SINGLE");
            // A field that is already filled means a repeated property, as in `(PRIORITY := 1,
            // PRIORITY := 2)`. The check must come before the assignment, which would replace the
            // first value silently.
            if (*slot) fail(property.pos, "task property " + property.key + " given twice");
            *slot = std::move(value);
        } while (accept(Tok::comma));
    }
    expect(Tok::rparen, "',' or ')' after the task's properties");
    expect(Tok::semicolon, "';' after the task");
    return t;
}

// Reads `PROGRAM name WITH task : type(arguments);`, where the task and the arguments are
// optional. Names of the task and the program type are only stored, not looked up.
ast::ProgramInstance Parser::program_instance() {
    ast::ProgramInstance p;
    p.pos = advance().pos;
    if (accept(Tok::kw_retain)) p.retain = true;
    else if (accept(Tok::kw_non_retain)) p.non_retain = true;
    p.name = expect_ident("program instance name");
    // Without WITH the task name stays empty, which is how an instance bound to no task is
    // recorded.
    if (accept_contextual("WITH")) p.task = expect_ident("task name after WITH");
    expect(Tok::colon, "':' and the program's type");
    p.type = expect_ident("program type");
    if (at(Tok::lparen)) {
        // A temporary call without a callee lets the bindings be read by the same rule as a call's
        // arguments. Only the arguments are kept.
        ast::Call bindings(tok().pos, nullptr);
        call_arguments(bindings);
        p.args = std::move(bindings.args);
    }
    expect(Tok::semicolon, "';' after the program instance");
    return p;
}

}  // namespace talvane::compiler
