#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

class XMLElement;

// Reads documents of the program's XML model: the writer's format plus
// declarations, comments, CDATA sections and the five predefined entity
// references. A parser can be reused; it is used by one thread at a time.
class XMLParser
{
public:
    // Elements nested deeper than this are refused, so that a hostile file
    // cannot exhaust the stack of the recursive copy, write and delete.
    static constexpr int kMaxDepth = 2048;

    XMLParser();
    virtual ~XMLParser();

    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    // Called with 0 at the start, with the file position as a percentage
    // before each read from a file, and with 100 at the end.
    virtual void reportProgress(int percent);

    // Reads one document from the file through a buffer of bufferSize bytes
    // (2048 everywhere). Returns the new root, owned by the caller, or null
    // on failure (see getError). Afterwards the file stands right after the
    // last character consumed: on success the '>' that completes the root.
    XMLElement* parse(FILE* file, int bufferSize);

    // The same for NUL-terminated text in memory, read in place.
    XMLElement* parseString(const char* text);

    // The error text of the last failure; it is not cleared by a later
    // successful parse, so read it only after a null result.
    const std::string& getError() const { return error_; }

private:
    XMLElement* run();
    bool refill();
    bool ensure(size_t count);
    void consume(size_t count);
    bool atEnd();
    bool startsWith(const char* text);
    bool skipWhiteSpace();
    bool readUntil(const char* terminator, std::string* out);
    bool skipProlog();
    bool skipDeclaration();
    bool nextToken(std::string& token);
    // The rest of a tag from its '<' to the '>' that closes it.
    bool readTag(std::string& token);
    bool readText(std::string& value);
    bool readCData(std::string& value);
    bool parseOpenTag(const std::string& token, XMLElement*& element, bool& selfClosing);
    void setError(const std::string& what);
    void clearElements();

    FILE* file_ = nullptr;
    FILE* lastFile_ = nullptr;
    bool endOfInput_ = false;
    int64_t fileSize_ = 0;

    std::deque<XMLElement*> stack_;
    XMLElement* current_ = nullptr;

    std::vector<char> storage_;
    const char* buffer_ = nullptr;
    size_t capacity_ = 0;
    size_t readPos_ = 0;
    size_t fillLevel_ = 0;

    int line_ = 1;
    std::string error_;
};
