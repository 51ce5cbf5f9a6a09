#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnix::platform {

class XmlReader;

// Why a document could not be read: expat's error code, its text, and where.
struct XmlParseError {
    int code = 0;
    std::string description;  // "XML parse error at line L, column C: <expat's text>"
    long line = 0;
    long column = 0;
};

// The events of one reading, called synchronously from XmlReader::parse() on
// the thread that called it, in document order:
//   parserDidStartDocument, then didStartElement / foundCharacters as they
//   come, then parserDidEndDocument for a well-formed document or
//   parseErrorOccurred (once, and nothing after it) for one that is not.
// End tags, comments and processing instructions have no event of their own.
class XmlReaderDelegate {
public:
    virtual ~XmlReaderDelegate() = default;
    virtual void parserDidStartDocument(const XmlReader& reader) = 0;
    // The element's name as written (no namespace processing); attributes are not read.
    virtual void didStartElement(const XmlReader& reader, const std::string& elementName) = 0;
    // One run of character data: all the text between two pieces of markup,
    // joined. Expat hands text over in pieces (at line ends, entity and
    // character references, buffer ends); this event comes once per run. Text
    // that is still open when a parse error stops the reading is dropped.
    virtual void foundCharacters(const XmlReader& reader, const std::string& text) = 0;
    virtual void parserDidEndDocument(const XmlReader& reader) = 0;
    virtual void parseErrorOccurred(const XmlReader& reader, const XmlParseError& error) = 0;
};

// A reader over one document in memory, backed by expat. External entities are
// never loaded. A reader is read by one thread at a time; it can be read again.
class XmlReader {
public:
    explicit XmlReader(std::string data);
    explicit XmlReader(const std::vector<std::uint8_t>& data);

    const std::string& data() const { return data_; }

    // Reads the whole document, reporting to `delegate`; true when it was well-formed.
    bool parse(XmlReaderDelegate& delegate) const;

private:
    std::string data_;
};

}  // namespace varnix::platform
