// A small reader of IDTF text (the source format of the sample scenes) for the tests.
#ifndef MorvaU3D_U3DTest_Idtf_HeaderFile
#define MorvaU3D_U3DTest_Idtf_HeaderFile

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace morva {
namespace test {

// One entry: KEY values... { children, loose values in Body }.
struct IdtfEntry
{
    std::string Key;
    std::vector<std::string> Values;
    std::vector<std::string> Body;
    std::vector<IdtfEntry> Children;

    // Linear search that gives the first match; later children with the same key can be reached by
    // walking Children. The pointer refers into that vector, so it goes stale once Children
    // changes.
    const IdtfEntry* Child(const std::string& key) const
    {
        for (const auto& c : Children) {
            if (c.Key == key) {
                return &c;
            }
        }
        return nullptr;
    }
    // A missing child and a child without values both give an empty string, so a caller who must
    // tell them apart has to use Child.
    std::string Value(const std::string& key) const
    {
        const IdtfEntry* c = Child(key);
        return c != nullptr && !c->Values.empty() ? c->Values[0] : std::string();
    }
};

class IdtfDocument
{
public:
    // Reads the whole file, splits it into tokens, then parses them into Root. False means that
    // the file could not be opened; malformed text is not reported.
    bool Load(const std::string& path)
    {
        std::ifstream in(path);
        if (!in) {
            return false;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        Tokenize(ss.str());
        std::size_t pos = 0;
        Root.Key = "ROOT";
        ParseBlock(pos, Root);
        return true;
    }

    IdtfEntry Root;

private:
    // Decides where one entry ends and the next begins. A bare word counts as a key even where a
    // value is meant: KEY TRUE gives two sibling entries, while KEY "TRUE" gives one with a value.
    static bool IsKey(const std::string& t) { return !t.empty() && t[0] != '"' && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_'); }

    void Tokenize(const std::string& text)
    {
        std::size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
            } else if (c == '{' || c == '}') {
                myTokens.emplace_back(1, c);
                ++i;
            } else if (c == '"') {
                std::size_t end = i + 1;
                while (end < text.size() && text[end] != '"') {
                    // A backslash steps over the character after it, so an escaped quote does not
                    // end the text.
                    end += text[end] == '\\' ? 2 : 1;
                }
                // The quotes stay on the token, which keeps a quoted "}" apart from a real brace
                // and a quoted word apart from a key.
                myTokens.push_back(text.substr(i, end - i + 1));
                i = end + 1;
            } else {
                std::size_t j = i;
                while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) && text[j] != '{' &&
                       text[j] != '}') {
                    ++j;
                }
                myTokens.push_back(text.substr(i, j - i));
                i = j;
            }
        }
    }

    // Strips the quotes and resolves the backslash escapes of a quoted text.
    static std::string Unquote(const std::string& t)
    {
        if (t.size() < 2 || t.front() != '"') {
            return t;
        }
        std::string out;
        for (std::size_t i = 1; i + 1 < t.size(); ++i) {
            // The bound keeps the closing quote from being taken as an escaped character.
            if (t[i] == '\\' && i + 2 < t.size()) {
                ++i;
            }
            out.push_back(t[i]);
        }
        return out;
    }

    // Stops on the closing brace without consuming it, and the caller steps over it. FACES { 0 1 2
    // } gives an entry FACES with Body 0, 1, 2 and no Values.
    void ParseBlock(std::size_t& pos, IdtfEntry& owner)
    {
        while (pos < myTokens.size() && myTokens[pos] != "}") {
            const std::string& t = myTokens[pos];
            if (!IsKey(t) || t == "{") {
                if (t != "{") {
                    owner.Body.push_back(Unquote(t));
                }
                ++pos;
                continue;
            }
            IdtfEntry e;
            e.Key = t;
            ++pos;
            // Line breaks are not tokens, so values run on to the next key or brace, even over
            // several lines.
            while (pos < myTokens.size() && !IsKey(myTokens[pos]) && myTokens[pos] != "{" && myTokens[pos] != "}") {
                e.Values.push_back(Unquote(myTokens[pos]));
                ++pos;
            }
            if (pos < myTokens.size() && myTokens[pos] == "{") {
                ++pos;
                ParseBlock(pos, e);
                ++pos; // '}'
            }
            owner.Children.push_back(std::move(e));
        }
    }

    std::vector<std::string> myTokens;
};

} // namespace test
} // namespace morva

#endif
