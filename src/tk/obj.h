#pragma once
// A reference-counted handle on a Tcl value. Everything that reaches the
// interpreter from C++ travels as one of these, never as script text.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct Tcl_Obj;

namespace vantrel::tk {

class Obj {
public:
    Obj();  // the empty string
    Obj(std::string_view text);
    Obj(const char* text) : Obj(std::string_view(text)) {}
    Obj(const std::string& text) : Obj(std::string_view(text)) {}
    Obj(int value);
    Obj(long value);
    Obj(long long value);
    Obj(double value);

    // Takes a new reference on an object owned elsewhere.
    static Obj borrow(Tcl_Obj* raw);
    static Obj list(std::initializer_list<Obj> items);
    static Obj list(const std::vector<Obj>& items);
    static Obj list(const std::vector<std::string>& items);

    Obj(const Obj& other);
    Obj(Obj&& other) noexcept;
    Obj& operator=(Obj other) noexcept;
    ~Obj();

    Tcl_Obj* get() const { return obj_; }
    // Real UTF-8, whatever form Tcl keeps the text in (see tk/tcl_text.h);
    // Obj(text) takes UTF-8 the same way.
    std::string str() const;
    // Conversions throw TclError when the value has another shape.
    long long to_int() const;
    double to_double() const;
    bool to_bool() const;
    std::vector<Obj> elements() const;
    // The element at `index` of a list value.
    Obj element(size_t index) const;

private:
    explicit Obj(Tcl_Obj* raw, bool);  // adopts a fresh, unshared object
    Tcl_Obj* obj_;
};

// A fresh value holding `text` (UTF-8) as Obj(text) does, with no reference
// taken: for code that hands many values to Tcl at once, which takes them.
Tcl_Obj* new_text_value(std::string_view text);

}  // namespace vantrel::tk
