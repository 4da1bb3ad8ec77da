#include "utils/XMLParser.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include <sys/stat.h>

#include "utils/XMLElement.h"

namespace {

// Lookahead needs up to nine characters ("<![CDATA["); larger buffers than
// this gain nothing and a caller's typo should not allocate gigabytes.
constexpr size_t kMinBuffer = 64;
constexpr size_t kMaxBuffer = size_t(1) << 24;
// Nested declarations inside a document type declaration.
constexpr int kMaxDeclarationDepth = 64;
// Tokens quoted in error texts are cut to this length.
constexpr size_t kMaxQuotedToken = 256;

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// "&amp;", "&lt;", "&gt;", "&apos;" and "&quot;", in one pass from left to
// right; any other reference stays as it stands.
std::string decodeEntities(std::string_view text)
{
    static const struct { std::string_view ref; char c; } kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, amp - pos));
        pos = amp;
        bool decoded = false;
        for (const auto& entity : kEntities) {
            if (text.substr(amp, entity.ref.size()) == entity.ref) {
                out += entity.c;
                pos += entity.ref.size();
                decoded = true;
                break;
            }
        }
        if (!decoded) {
            out += '&';
            ++pos;
        }
    }
    return out;
}

std::string quoted(const std::string& token)
{
    if (token.size() <= kMaxQuotedToken)
        return token;
    return token.substr(0, kMaxQuotedToken) + "...";
}

} // namespace

XMLParser::XMLParser() = default;

XMLParser::~XMLParser()
{
    clearElements();
}

void XMLParser::reportProgress(int)
{
}

XMLElement* XMLParser::parse(FILE* file, int bufferSize)
{
    if (!file) {
        error_ = "No file to parse";
        return nullptr;
    }
    // A second document read from the same file continues the line count.
    // A file that stands at its start is a new one even when the FILE
    // happens to reuse the address of an earlier, closed one.
    if (file != lastFile_ || std::ftell(file) == 0)
        line_ = 1;
    lastFile_ = file;
    file_ = file;

    struct stat info;
    fileSize_ = (::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode)) ? info.st_size : 0;

    capacity_ = std::clamp(bufferSize > 0 ? static_cast<size_t>(bufferSize) : size_t(2048), kMinBuffer, kMaxBuffer);
    storage_.assign(capacity_, '\0');
    buffer_ = storage_.data();
    readPos_ = 0;
    fillLevel_ = 0;
    endOfInput_ = false;

    XMLElement* root = run();

    // Give back what was read ahead, so the caller can go on reading what
    // follows the document.
    if (fillLevel_ > readPos_)
        std::fseek(file, -static_cast<long>(fillLevel_ - readPos_), SEEK_CUR);

    storage_.clear();
    storage_.shrink_to_fit();
    buffer_ = nullptr;
    capacity_ = readPos_ = fillLevel_ = 0;
    file_ = nullptr;
    return root;
}

XMLElement* XMLParser::parseString(const char* text)
{
    if (!text) {
        error_ = "No text to parse";
        return nullptr;
    }
    file_ = nullptr;
    lastFile_ = nullptr;
    fileSize_ = 0;
    line_ = 1;
    buffer_ = text;
    capacity_ = fillLevel_ = std::strlen(text);
    readPos_ = 0;
    endOfInput_ = true;

    XMLElement* root = run();

    buffer_ = nullptr;
    capacity_ = readPos_ = fillLevel_ = 0;
    return root;
}

XMLElement* XMLParser::run()
{
    clearElements();
    reportProgress(0);

    XMLElement* root = nullptr;
    bool failed = !skipProlog();
    std::string token;
    while (!failed && !root) {
        if (!nextToken(token)) {
            failed = true;
        } else if (token.size() < 2 || token.back() != '>') {
            setError("Malformed tag \"" + quoted(token) + "\"");
            failed = true;
        } else if (token[1] == '/') {
            std::string name = token.substr(2, token.size() - 3);
            while (!name.empty() && isWhiteSpace(name.back()))
                name.pop_back();
            if (!current_) {
                setError("Close tag for \"" + name + "\" without open tag");
                failed = true;
            } else if (name != current_->getName()) {
                setError("Expected close tag for \"" + current_->getName() + "\" but got \"" + name + "\"");
                failed = true;
            } else if (stack_.empty()) {
                root = current_;
                current_ = nullptr;
            } else {
                current_ = stack_.back();
                stack_.pop_back();
            }
        } else {
            const size_t depth = stack_.size() + (current_ ? 1 : 0) + 1;
            XMLElement* element = nullptr;
            bool selfClosing = false;
            if (depth > static_cast<size_t>(kMaxDepth)) {
                setError("Elements nested too deeply");
                failed = true;
            } else if (!parseOpenTag(token, element, selfClosing)) {
                failed = true;
            } else {
                std::string text;
                if (!selfClosing && !readText(text)) {
                    delete element;
                    failed = true;
                } else {
                    element->setValue(text);
                    if (current_)
                        current_->addChild(element);
                    if (!selfClosing) {
                        if (current_)
                            stack_.push_back(current_);
                        current_ = element;
                    } else if (!current_) {
                        root = element;
                    }
                }
            }
        }
    }

    if (failed) {
        clearElements();
        root = nullptr;
    }
    reportProgress(100);
    return root;
}

void XMLParser::clearElements()
{
    // Every element built so far hangs below the outermost open one.
    XMLElement* outermost = stack_.empty() ? current_ : stack_.front();
    stack_.clear();
    current_ = nullptr;
    delete outermost;
}

void XMLParser::setError(const std::string& what)
{
    error_ = what + " (line " + std::to_string(line_) + ")";
}

bool XMLParser::refill()
{
    if (endOfInput_ || !file_) {
        endOfInput_ = true;
        return false;
    }
    const size_t unread = fillLevel_ - readPos_;
    if (readPos_ > 0) {
        std::memmove(storage_.data(), storage_.data() + readPos_, unread);
        readPos_ = 0;
        fillLevel_ = unread;
    }
    if (fillLevel_ >= capacity_)
        return false;

    int percent = 0;
    const long position = std::ftell(file_);
    if (position > 0 && fileSize_ >= 2)
        percent = static_cast<int>(std::min<int64_t>(100, int64_t(position) * 100 / (fileSize_ - 1)));
    reportProgress(percent);

    const size_t count = std::fread(storage_.data() + fillLevel_, 1, capacity_ - fillLevel_, file_);
    if (count == 0) {
        endOfInput_ = true;
        return false;
    }
    fillLevel_ += count;
    return true;
}

bool XMLParser::ensure(size_t count)
{
    while (fillLevel_ - readPos_ < count) {
        if (!refill())
            return false;
    }
    return true;
}

void XMLParser::consume(size_t count)
{
    const char* start = buffer_ + readPos_;
    line_ += static_cast<int>(std::count(start, start + count, '\n'));
    readPos_ += count;
}

bool XMLParser::atEnd()
{
    return readPos_ == fillLevel_ && !refill();
}

bool XMLParser::startsWith(const char* text)
{
    const size_t length = std::strlen(text);
    return ensure(length) && std::memcmp(buffer_ + readPos_, text, length) == 0;
}

bool XMLParser::skipWhiteSpace()
{
    for (;;) {
        if (atEnd())
            return false;
        const char* start = buffer_ + readPos_;
        const char* end = buffer_ + fillLevel_;
        const char* stop = std::find_if_not(start, end, isWhiteSpace);
        consume(static_cast<size_t>(stop - start));
        if (stop != end)
            return true;
    }
}

bool XMLParser::readUntil(const char* terminator, std::string* out)
{
    const size_t length = std::strlen(terminator);
    for (;;) {
        if (!ensure(length)) {
            consume(fillLevel_ - readPos_);
            return false;
        }
        const char* start = buffer_ + readPos_;
        const size_t available = fillLevel_ - readPos_;
        const void* hit = ::memmem(start, available, terminator, length);
        if (hit) {
            const size_t before = static_cast<size_t>(static_cast<const char*>(hit) - start);
            if (out)
                out->append(start, before);
            consume(before + length);
            return true;
        }
        // Keep the last characters: the terminator may straddle the refill.
        const size_t safe = available - (length - 1);
        if (out)
            out->append(start, safe);
        consume(safe);
        if (!refill()) {
            consume(fillLevel_ - readPos_);
            return false;
        }
    }
}

bool XMLParser::skipProlog()
{
    for (;;) {
        if (!skipWhiteSpace() || !ensure(2))
            return true; // nothing more: reading the root reports it
        const char second = buffer_[readPos_ + 1];
        if (buffer_[readPos_] != '<' || (second != '!' && second != '?'))
            return true;
        if (!skipDeclaration())
            return false;
    }
}

bool XMLParser::skipDeclaration()
{
    int depth = 0;          // "<!" declarations open around the position
    bool atOpening = true;  // standing on the "<" of a declaration
    for (;;) {
        if (atOpening) {
            atOpening = false;
            if (startsWith("<!--")) {
                consume(4);
                if (!readUntil("-->", nullptr)) {
                    setError("Unterminated comment");
                    return false;
                }
            } else if (startsWith("<?")) {
                consume(2);
                if (!readUntil("?>", nullptr)) {
                    setError("Unterminated processing instruction");
                    return false;
                }
            } else {
                consume(2);
                if (++depth > kMaxDeclarationDepth) {
                    setError("Declarations nested too deeply");
                    return false;
                }
            }
            if (depth == 0)
                return true;
            continue;
        }
        if (atEnd()) {
            setError("Unterminated declaration");
            return false;
        }
        const char c = buffer_[readPos_];
        if (c == '"' || c == '\'') {
            consume(1);
            const char quote[2] = {c, '\0'};
            if (!readUntil(quote, nullptr)) {
                setError("Unterminated declaration");
                return false;
            }
        } else if (c == '>') {
            consume(1);
            if (--depth == 0)
                return true;
        } else if (c == '<') {
            if (!ensure(2) || (buffer_[readPos_ + 1] != '!' && buffer_[readPos_ + 1] != '?')) {
                setError("Unexpected \"<\" in declaration");
                return false;
            }
            atOpening = true;
        } else {
            consume(1);
        }
    }
}

bool XMLParser::nextToken(std::string& token)
{
    for (;;) {
        token.clear();
        if (!skipWhiteSpace()) {
            // The input ended before the root was closed.
            setError("Expected \"<\" but got \"\"");
            return false;
        }
        const char c = buffer_[readPos_];
        if (c != '<') {
            setError(std::string("Expected \"<\" but got \"") + c + "\"");
            return false;
        }
        // Comments and processing instructions between tags are dropped,
        // also when they hold a '>'.
        if (startsWith("<!--")) {
            consume(4);
            if (!readUntil("-->", nullptr)) {
                setError("Unterminated comment");
                return false;
            }
            continue;
        }
        if (startsWith("<?")) {
            consume(2);
            if (!readUntil("?>", nullptr)) {
                setError("Unterminated processing instruction");
                return false;
            }
            continue;
        }
        return readTag(token);
    }
}

bool XMLParser::readTag(std::string& token)
{
    // A quoted attribute value may hold '>'. The scan follows parseOpenTag's
    // reading of a tag, so that a quote opens a value exactly where
    // parseOpenTag looks for one: right after the '=' of an attribute, not
    // inside the tag name or an unquoted value. Close tags and declarations
    // hold no values.
    enum class At { TagName, Between, ValueStart, Unquoted, Quoted };
    bool hasValues = ensure(2) && buffer_[readPos_ + 1] != '/' && buffer_[readPos_ + 1] != '!';
    At at = hasValues ? At::TagName : At::Between;
    char quote = 0;
    // The first '>' inside the open value: where the tag ended before values
    // could hold one, and where it still ends when the value never closes.
    size_t firstCloseInValue = std::string::npos;
    for (;;) {
        const char* start = buffer_ + readPos_;
        const size_t available = fillLevel_ - readPos_;
        size_t i = 0;
        bool closed = false;
        for (; i < available; ++i) {
            const char c = start[i];
            if (at == At::Quoted) {
                if (c == quote) {
                    at = At::Between;
                } else if (c == '>' && firstCloseInValue == std::string::npos) {
                    firstCloseInValue = token.size() + i;
                } else if (c == '<') {
                    // No value holds '<': this one never closed, and the tag
                    // ends at its first '>', as it did before.
                    if (firstCloseInValue != std::string::npos)
                        break;
                    hasValues = false;
                    at = At::Between;
                }
                continue;
            }
            if (c == '>') {
                closed = true;
                ++i;
                break;
            }
            if (!hasValues)
                continue;
            const bool blank = isWhiteSpace(c);
            switch (at) {
            case At::TagName:
                if (blank)
                    at = At::Between;
                break;
            case At::Between:
                if (c == '=')
                    at = At::ValueStart;
                break;
            case At::ValueStart:
                if (c == '"' || c == '\'') {
                    quote = c;
                    at = At::Quoted;
                } else {
                    at = (blank || c == '/') ? At::Between : At::Unquoted;
                }
                break;
            case At::Unquoted:
                if (blank || c == '/')
                    at = At::Between;
                break;
            case At::Quoted:
                break;
            }
        }
        token.append(start, i);
        consume(i);
        if (closed)
            return true;
        if (i < available || !refill())
            break;
    }
    if (at == At::Quoted && firstCloseInValue != std::string::npos) {
        // The tag ends where it did before values could hold '>', and
        // parseOpenTag reports the value that never closed.
        const size_t keep = firstCloseInValue + 1;
        line_ -= static_cast<int>(std::count(token.begin() + static_cast<std::ptrdiff_t>(keep), token.end(), '\n'));
        token.resize(keep);
    }
    return true; // cut off by the end of input: a malformed tag
}

bool XMLParser::readText(std::string& value)
{
    value.clear();
    if (!skipWhiteSpace())
        return true; // the missing close tag is reported by the next token
    if (startsWith("<![CDATA[")) {
        // Consecutive sections are joined: that is how a value holding
        // "]]>" is written.
        do {
            consume(9);
            if (!readUntil("]]>", &value)) {
                setError("Unterminated CDATA section");
                return false;
            }
        } while (startsWith("<![CDATA["));
        return true;
    }
    std::string raw;
    for (;;) {
        const char* start = buffer_ + readPos_;
        const size_t available = fillLevel_ - readPos_;
        const void* open = std::memchr(start, '<', available);
        const size_t length = open ? static_cast<size_t>(static_cast<const char*>(open) - start) : available;
        raw.append(start, length);
        consume(length);
        if (open || !refill())
            break;
    }
    value = decodeEntities(raw);
    return true;
}

bool XMLParser::parseOpenTag(const std::string& token, XMLElement*& element, bool& selfClosing)
{
    element = nullptr;
    selfClosing = false;
    const size_t close = token.size() - 1; // the '>'
    const size_t space = token.find_first_of(" \t\r\n", 1);
    std::string name;
    size_t restStart = 0;
    if (space == std::string::npos) {
        const size_t nameEnd = (token.size() >= 3 && token[close - 1] == '/') ? close - 1 : close;
        name = token.substr(1, nameEnd - 1);
        restStart = nameEnd;
    } else {
        name = token.substr(1, space - 1);
        restStart = space + 1;
    }
    if (name.empty()) {
        setError("Malformed tag \"" + quoted(token) + "\"");
        return false;
    }

    auto made = std::make_unique<XMLElement>(name);
    const std::string_view rest = std::string_view(token).substr(restStart);
    auto invalid = [&]() {
        setError("Invalid attribute for tag \"" + name + "\"");
        return false;
    };
    size_t pos = 0;
    for (;;) {
        while (pos < rest.size() && isWhiteSpace(rest[pos]))
            ++pos;
        const std::string_view remaining = rest.substr(pos);
        if (remaining == "/>") {
            selfClosing = true;
            break;
        }
        if (remaining.empty() || remaining == ">")
            break;

        const size_t equals = remaining.find('=');
        if (equals == std::string_view::npos)
            return invalid();
        const std::string_view attributeName = remaining.substr(0, equals);
        // Blanks around "=" (or a stray quote) leave a name no writer makes.
        if (attributeName.empty() || attributeName.find_first_of(" \t\r\n\"'<>/") != std::string_view::npos)
            return invalid();

        const size_t valueStart = equals + 1;
        std::string_view value;
        size_t next = 0;
        if (valueStart < remaining.size() && (remaining[valueStart] == '"' || remaining[valueStart] == '\'')) {
            const size_t end = remaining.find(remaining[valueStart], valueStart + 1);
            if (end == std::string_view::npos)
                return invalid();
            value = remaining.substr(valueStart + 1, end - valueStart - 1);
            next = end + 1;
        } else {
            const size_t end = remaining.find_first_of(" \t\r\n/>", valueStart);
            if (end == std::string_view::npos)
                return invalid();
            value = remaining.substr(valueStart, end - valueStart);
            // A '/' or '>' after an unquoted value still closes the tag.
            next = isWhiteSpace(remaining[end]) ? end + 1 : end;
        }
        made->setAttribute(std::string(attributeName), decodeEntities(value));
        pos += next;
    }
    element = made.release();
    return true;
}
