// SPDX-License-Identifier: GPL-3.0-or-later
// Fields: the instruction of each, and the hyperlink its result becomes.

#include "rtf/RtfParserState.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace sealbook::rtf {

namespace {

// Gathers what a field needs to become a hyperlink and turns its instruction into an index in
// Document::links. \field adds an entry to m_fields and notes its index in the group state,
// \fldinst switches the group to the instruction destination, and \fldrslt asks fieldLink for the
// link its text will carry. The instruction has to be complete before the result begins, because
// fieldLink parses it once and keeps the answer.
bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == 0x00A0;
}

// One argument of a field instruction: a quoted string (with \\ and \" unescaped) or a word.
std::u16string readArgument(std::u16string_view s, std::size_t& i) {
    // On return i is just past the argument, including its closing quote. A quoted string that is
    // never closed runs to the end of the instruction.
    std::u16string arg;
    if (i < s.size() && s[i] == u'"') {
        ++i;
        while (i < s.size() && s[i] != u'"') {
            if (s[i] == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"'))
                ++i;
            arg.push_back(s[i]);
            ++i;
        }
        if (i < s.size())
            ++i; // closing quote
    } else {
        while (i < s.size() && !isSpace(s[i]))
            arg.push_back(s[i++]);
    }
    return arg;
}

} // namespace

std::u16string hyperlinkTarget(std::u16string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    constexpr std::u16string_view kKeyword = u"HYPERLINK";
    // The loop above stops at s.size() at the latest, so this subtraction cannot wrap.
    if (s.size() - i < kKeyword.size())
        return {};
    for (std::size_t k = 0; k < kKeyword.size(); ++k) {
        char16_t c = s[i + k];
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != kKeyword[k])
            return {};
    }
    i += kKeyword.size();
    if (i < s.size() && !isSpace(s[i]) && s[i] != u'"' && s[i] != u'\\')
        return {}; // a longer word, not HYPERLINK
    std::u16string address;
    std::u16string bookmark;
    while (true) {
        while (i < s.size() && isSpace(s[i]))
            ++i;
        if (i >= s.size())
            break;
        if (s[i] == u'\\' && i + 1 < s.size()) {
            const char16_t sw = s[i + 1];
            i += 2;
            // These switches take an argument. Those of \o and \t are read and dropped, or they
            // would be taken for the address below.
            if (sw == u'l' || sw == u'o' || sw == u't') {
                while (i < s.size() && isSpace(s[i]))
                    ++i;
                std::u16string arg = readArgument(s, i);
                if (sw == u'l')
                    bookmark = std::move(arg);
            }
            continue;
        }
        std::u16string arg = readArgument(s, i);
        if (address.empty())
            address = std::move(arg);
    }
    // An address doc.htm with the bookmark top gives doc.htm#top; without an address the result is
    // #top, a place in this document.
    if (!bookmark.empty())
        address += u'#' + bookmark;
    return address;
}

namespace detail {

void Parser::fieldWord(Word word) {
    GroupState& s = state();
    switch (word) {
    case Word::Field:
        if (s.dest == Dest::Text) {
            m_fields.emplace_back();
            s.field = static_cast<int>(m_fields.size()) - 1;
        }
        break;
    case Word::FieldInstruction:
        // An instruction outside a field is skipped so that its text does not show up in the
        // document.
        if (s.dest == Dest::Text && s.field >= 0)
            s.dest = Dest::FieldInstruction;
        else if (s.dest != Dest::FieldInstruction)
            s.dest = Dest::Skip;
        break;
    case Word::FieldResult:
        if (s.dest == Dest::Text && s.field >= 0) {
            const int link = fieldLink(s.field);
            // Without a link of its own, a field nested in a hyperlink's result keeps the outer
            // link.
            if (link >= 0)
                s.link = link;
        }
        break;
    default:
        break;
    }
}

int Parser::fieldLink(int field) {
    Field& f = m_fields[static_cast<std::size_t>(field)];
    // -2 means not parsed yet and -1 parsed without finding a link, so a second result adds no
    // duplicate target.
    if (f.link == -2) {
        f.link = -1;
        std::u16string target = hyperlinkTarget(f.instruction);
        if (!target.empty()) {
            f.link = static_cast<int>(m_doc.links.size());
            m_doc.links.push_back(std::move(target));
        }
    }
    return f.link;
}

} // namespace detail

} // namespace sealbook::rtf
