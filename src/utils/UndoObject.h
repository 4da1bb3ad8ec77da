#pragma once

// The base of every model object that takes part in undo. The undo stack
// keeps snapshot copies of such objects and hands fresh copies back to the
// editor that owns it; it never needs to know the concrete class.
class UndoObject
{
public:
    UndoObject() = default;
    UndoObject(const UndoObject&) = default;
    UndoObject& operator=(const UndoObject&) = default;
    virtual ~UndoObject();

    // A new copy of the object (every stored class implements it with its
    // copy constructor). The caller owns the copy.
    virtual UndoObject* clone() const = 0;
};
