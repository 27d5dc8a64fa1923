// Grammar rules of expressions: binary operators by a precedence table,
// unary operators, exponentiation, postfix selectors (member, bit, index,
// dereference, call), literals and call arguments.
#include "compiler/parser_internal.h"

namespace talvane::compiler {

namespace {

// Parses an expression by recursive descent into a tree, without looking up names or checking
// types. expression() enters binary(), whose operands come from unary(), power(), postfix() and
// primary() in turn, from loosest to tightest binding; parentheses, indices and call arguments
// lead back to expression(). The methods share the parser's token position and stop at the first
// token they cannot use, which the caller then judges. An error throws, so no half-built tree is
// returned, and DepthGuard limits the recursion.
struct BinaryInfo {
    ast::BinaryOp op;
    int precedence;  // 0: not a binary operator
};

// The standard's precedence, lowest first; ** and the unary operators bind
// tighter than all of these and have rules of their own.
BinaryInfo binary_info(Tok k) {
    switch (k) {
    case Tok::kw_or: return {ast::BinaryOp::or_, 1};
    case Tok::kw_xor: return {ast::BinaryOp::xor_, 2};
    case Tok::kw_and:
    case Tok::amp: return {ast::BinaryOp::and_, 3};
    // Equality sits one level below the ordering operators, so a < b = c < d reads as (a < b) = (c
    // < d).
    case Tok::eq: return {ast::BinaryOp::eq, 4};
    case Tok::ne: return {ast::BinaryOp::ne, 4};
    case Tok::lt: return {ast::BinaryOp::lt, 5};
    case Tok::gt: return {ast::BinaryOp::gt, 5};
    case Tok::le: return {ast::BinaryOp::le, 5};
    case Tok::ge: return {ast::BinaryOp::ge, 5};
    case Tok::plus: return {ast::BinaryOp::add, 6};
    case Tok::minus: return {ast::BinaryOp::sub, 6};
    case Tok::star: return {ast::BinaryOp::mul, 7};
    case Tok::slash: return {ast::BinaryOp::div, 7};
    case Tok::kw_mod: return {ast::BinaryOp::mod, 7};
    // The precedence of 0 is what binary() tests; the or_ beside it only fills the field and must
    // not be used.
    default: return {ast::BinaryOp::or_, 0};
    }
}

bool at_unary(Tok k) { return k == Tok::minus || k == Tok::plus || k == Tok::kw_not; }

}  // namespace

// Level 1 is the lowest in the table, so every binary operator is accepted.
ast::ExprPtr Parser::expression() { return binary(1); }

// Precedence climbing: operators of one level associate to the left.
ast::ExprPtr Parser::binary(int min_precedence) {
    ast::ExprPtr left = unary();
    while (true) {
        const BinaryInfo info = binary_info(kind());
        // An operator too weak for this level stays unconsumed, and the binary() call further out
        // picks it up.
        if (info.precedence == 0 || info.precedence < min_precedence) return left;
        const Pos pos = advance().pos;
        // Asking for one level more keeps equal operators out of the right side. In a - b - c the
        // right side is binary(7), which returns b at the second minus (6), and the loop builds (a
        // - b) - c. In a + b * c the star (7) passes, so b * c becomes the right side.
        ast::ExprPtr right = binary(info.precedence + 1);
        left = std::make_unique<ast::Binary>(pos, info.op, std::move(left), std::move(right));
    }
}

ast::ExprPtr Parser::unary() {
    if (!at_unary(kind())) return power();
    // unary() calls itself once per operator, so a long run such as - - - a needs the guard as
    // much as parentheses do.
    DepthGuard guard(*this, tok().pos);
    const Token &t = advance();
    const ast::UnaryOp op = t.kind == Tok::minus ? ast::UnaryOp::neg : t.kind == Tok::plus ? ast::UnaryOp::plus : ast::UnaryOp::not_;
    // The operand is another unary or a power, not a binary expression: NOT a = b is (NOT a) = b,
    // while -2 ** 2 is -(2 ** 2).
    ast::ExprPtr operand = unary();
    return std::make_unique<ast::Unary>(t.pos, op, std::move(operand));
}

// a ** b ** c is (a ** b) ** c; the exponent may carry a sign (2 ** -1).
ast::ExprPtr Parser::power() {
    ast::ExprPtr left = postfix();
    while (at(Tok::power)) {
        const Pos pos = advance().pos;
        // An unsigned exponent comes from postfix(), not power(), and that leaves the next ** to
        // this loop: 2 ** 3 ** 2 gives (2 ** 3) ** 2, which is 64 and not 512.
        ast::ExprPtr right = at_unary(kind()) ? unary() : postfix();
        left = std::make_unique<ast::Binary>(pos, ast::BinaryOp::power, std::move(left), std::move(right));
    }
    return left;
}

ast::ExprPtr Parser::postfix() {
    ast::ExprPtr e = primary();
    while (true) {
        // Each selector wraps the tree built so far and takes over its position, so a.b[1] carries
        // the position of a. It is read before e is moved into the new node.
        const Pos start = e->pos;
        if (at(Tok::dot)) {
            advance();
            if (at(Tok::ident) || is_keyword(kind())) {
                // Any word is a member name: blocks have inputs called ON,
                // TO or AT in other dialects.
                e = std::make_unique<ast::Member>(start, std::move(e), ident_of(advance()));
            } else if (at(Tok::integer)) {
                const Token &bit = advance();
                // Tested before the narrowing cast, so that a huge number cannot wrap into the
                // range. Whether the variable really has that bit is not checked here.
                if (bit.magnitude > 63) fail(bit.pos, "bit number " + std::string(bit.text) + " out of range: bits are numbered 0 to 63");
                e = std::make_unique<ast::BitAccess>(start, std::move(e), static_cast<std::uint32_t>(bit.magnitude));
            } else if (at(Tok::location) && tok().location.area == 0) {
                // v.%X3 is v.3; the byte, word and double-word forms are not
                // taken (their meaning depends on a byte order).
                const Token &part = advance();
                if (part.location.size != 'X')
                    fail(part.pos, "partial access " + part.location.text + " is not supported: only bits (.%X0 to .%X63)");
                if (part.location.address[0] > 63)
                    fail(part.pos, "bit number out of range in " + part.location.text + ": bits are numbered 0 to 63");
                e = std::make_unique<ast::BitAccess>(start, std::move(e), part.location.address[0]);
            } else {
                fail_expected("a member name or a bit number after '.'");
            }
        } else if (at(Tok::lbracket)) {
            // Indices may nest, as in a[b[c[1]]], and each level recurses through expression().
            DepthGuard guard(*this, tok().pos);
            advance();
            auto index = std::make_unique<ast::Index>(start, std::move(e));
            // At least one index is required, so a[] fails in expression(). a[1, 2] makes one
            // Index node with two indices, a[1][2] two nested nodes.
            do {
                index->indices.push_back(expression());
            } while (accept(Tok::comma));
            expect(Tok::rbracket, "',' or ']' after the index");
            e = std::move(index);
        } else if (at(Tok::caret)) {
            advance();
            e = std::make_unique<ast::Deref>(start, std::move(e));
        } else if (at(Tok::lparen) && (e->is<ast::Name>() || e->is<ast::Member>() || e->is<ast::Index>() || e->is<ast::Deref>())) {
            DepthGuard guard(*this, tok().pos);
            auto call = std::make_unique<ast::Call>(start, std::move(e));
            call_arguments(*call);
            e = std::move(call);
        } else {
            return e;
        }
    }
}

void Parser::call_arguments(ast::Call &call) {
    expect(Tok::lparen);
    bool formal = false, positional = false;
    // An empty list is valid and leaves call.args empty and call.formal false.
    if (!at(Tok::rparen)) {
        do {
            ast::Arg arg;
            arg.pos = tok().pos;
            // NOT may also begin an ordinary argument, as in f(NOT a), so two tokens beyond it are
            // examined before it is consumed as part of an output binding.
            const bool negated = at(Tok::kw_not) && peek(1).kind == Tok::ident && peek(2).kind == Tok::out_assign;
            if (negated) advance();
            // A name is a parameter name only when := or => follows; otherwise f(a) and f(a + 1)
            // go to expression() whole.
            if (at(Tok::ident) && (peek(1).kind == Tok::assign || peek(1).kind == Tok::out_assign)) {
                arg.name = ident_of(advance());
                arg.output = advance().kind == Tok::out_assign;
                arg.negated = negated;
                if (negated && !arg.output) fail(arg.pos, "NOT applies to an output binding (NOT Q => x) only");
                // A binding may have nothing on its right, as in f(x := , Q => y). Then arg.value
                // stays empty, and code that walks the arguments must allow for it.
                if (!at(Tok::comma) && !at(Tok::rparen)) arg.value = expression();
                formal = true;
            } else {
                arg.value = expression();
                positional = true;
            }
            // Both flags last for the whole list, so f(a, x := 1) is reported at x, the first
            // argument that breaks the pattern.
            if (formal && positional)
                fail(arg.pos, "formal (name := value) and non-formal arguments cannot be mixed in one call");
            call.args.push_back(std::move(arg));
        } while (accept(Tok::comma));
    }
    expect(Tok::rparen, "',' or ')' after the argument");
    call.formal = formal;
}

ast::ExprPtr Parser::primary() {
    const Token &t = tok();
    switch (t.kind) {
    case Tok::ident: {
        advance();
        return std::make_unique<ast::Name>(t.pos, ident_of(t));
    }
    // An operator after an operand never gets here, because binary() consumes it: a AND (b) is an
    // operation, while a leading AND(a, b) yields a Name that postfix() makes into a call.
    case Tok::kw_and:
    case Tok::kw_or:
    case Tok::kw_xor:
    case Tok::kw_mod:
        // The operator words are also the names of the standard functions
        // AND, OR, XOR and MOD: in an operand's place and before '(' they
        // name the function (AND(a, b, c)).
        if (peek(1).kind != Tok::lparen) fail_expected("an expression");
        advance();
        return std::make_unique<ast::Name>(t.pos, ident_of(t));
    case Tok::integer:
    case Tok::real:
    case Tok::string:
    case Tok::wstring:
    case Tok::time_literal:
    case Tok::kw_true:
    case Tok::kw_false:
    case Tok::kw_null: {
        auto lit = std::make_unique<ast::Literal>(t.pos);
        lit->text = std::string(t.text);
        switch (t.kind) {
        case Tok::integer: lit->lit = ast::LiteralKind::integer; lit->magnitude = t.magnitude; break;
        case Tok::real: lit->lit = ast::LiteralKind::real; lit->real = t.real; break;
        case Tok::string: lit->lit = ast::LiteralKind::string; lit->bytes = t.bytes; break;
        case Tok::wstring: lit->lit = ast::LiteralKind::wstring; lit->wide = t.wide; break;
        case Tok::time_literal: {
            lit->lit = t.time_kind;
            lit->nanoseconds = t.nanoseconds;
            lit->negative = t.negative;
            lit->is_long = t.is_long;
            const size_t hash = t.text.find('#');
            // ident_of() supplies the position, but its name and key cover the whole token and are
            // replaced by the part before '#': t#5s gives the name t and the key T.
            ast::Ident prefix = ident_of(t);
            prefix.name = std::string(t.text.substr(0, hash));
            prefix.key = prefix.name;
            for (char &c : prefix.key)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            lit->type_name = std::move(prefix);
            break;
        }
        case Tok::kw_null: lit->lit = ast::LiteralKind::null; break;
        // Only TRUE and FALSE are left for this branch, given the outer case labels.
        default: lit->lit = ast::LiteralKind::boolean; lit->boolean = t.kind == Tok::kw_true; break;
        }
        advance();
        return lit;
    }
    case Tok::type_prefix:
        return typed_literal();
    case Tok::location: {
        // The partial form is valid only behind a '.', where postfix() consumes it before
        // primary() could see it.
        if (t.location.area == 0) fail(t.pos, "a partial access such as " + t.location.text + " follows a variable and '.'");
        advance();
        return std::make_unique<ast::DirectVar>(t.pos, t.location);
    }
    case Tok::lparen: {
        DepthGuard guard(*this, t.pos);
        advance();
        ast::ExprPtr inner = expression();
        expect(Tok::rparen, "')'");
        // Parentheses leave no node of their own; the grouping survives only in the shape of the
        // tree.
        return inner;
    }
    default:
        fail_expected("an expression");
    }
}

// INT#5, INT#-5, DWORD#16#FF, REAL#1.5, BOOL#1, BOOL#TRUE, STRING#'x',
// COLOR#RED.
ast::ExprPtr Parser::typed_literal() {
    const Token &prefix = advance();
    auto lit = std::make_unique<ast::Literal>(prefix.pos);
    lit->type_name.pos = prefix.pos;
    lit->type_name.name = prefix.bytes;
    lit->type_name.key = prefix.bytes;
    for (char &c : lit->type_name.key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    bool negative = false, sign = false;
    // The sign is taken here and becomes part of the literal, whereas a plain -5 is a Unary node
    // over the literal 5.
    if (at(Tok::minus) || at(Tok::plus)) {
        negative = at(Tok::minus);
        sign = true;
        advance();
    }
    const Token &v = tok();
    // Only the kind of value is recorded. Whether it suits the type before the '#' is not tested
    // here.
    switch (v.kind) {
    case Tok::integer: lit->lit = ast::LiteralKind::integer; lit->magnitude = v.magnitude; break;
    // A real carries its sign in the value as well as in lit->negative, while an integer keeps a
    // bare magnitude: INT#-5 has magnitude 5 and negative set. Code that reads a real must not
    // negate it again.
    case Tok::real: lit->lit = ast::LiteralKind::real; lit->real = negative ? -v.real : v.real; break;
    case Tok::kw_true:
    case Tok::kw_false: lit->lit = ast::LiteralKind::boolean; lit->boolean = v.kind == Tok::kw_true; break;
    case Tok::string: lit->lit = ast::LiteralKind::string; lit->bytes = v.bytes; break;
    case Tok::wstring: lit->lit = ast::LiteralKind::wstring; lit->wide = v.wide; break;
    case Tok::ident: lit->lit = ast::LiteralKind::enum_value; lit->enum_value = ident_of(v); break;
    default: fail_expected("a value after '" + prefix.bytes + "#'");
    }
    if (sign && lit->lit != ast::LiteralKind::integer && lit->lit != ast::LiteralKind::real)
        fail(v.pos, "a sign applies to a number only");
    lit->negative = negative;
    advance();
    // The literal spans several tokens, so its text is cut from the source, from the prefix to the
    // end of the value. With INT#-5 at offset 10, v.end is 16 and six characters are copied.
    const std::string_view text = sources_.text(file_);
    lit->text = std::string(text.substr(prefix.pos.offset, v.end - prefix.pos.offset));
    return lit;
}

}  // namespace talvane::compiler
