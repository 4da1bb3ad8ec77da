#pragma once

#include <string>

#include "utils/UniqueId.h"

// The base of every persistent object: it carries the object's identifier.
// Copies keep the identity of their source; a caller that wants a distinct
// object calls createNewId on the copy.
class UniqueLabel
{
public:
    // A new random identifier.
    UniqueLabel();
    UniqueLabel(const UniqueLabel& other) = default;
    UniqueLabel& operator=(const UniqueLabel& other) = default;
    virtual ~UniqueLabel();

    virtual void createNewId();
    virtual void setId(const UniqueId& id);
    // Leaves the identifier unchanged when the text is not a valid form.
    virtual void setIdFromString(const std::string& text);

    const UniqueId& getId() const { return id_; }
    std::string getIdString() const { return id_.toString(); }

    bool operator==(const UniqueLabel& other) const { return id_ == other.id_; }
    bool operator!=(const UniqueLabel& other) const { return id_ != other.id_; }
    bool operator<(const UniqueLabel& other) const { return id_ < other.id_; }

private:
    UniqueId id_;
};
