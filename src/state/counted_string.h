// Texts of bounded length as the settings records hold them, and arrays that
// are indexed from 1 as the bench counts tests, meters, sensors and points.
#pragma once
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

template <std::size_t N>
class CountedString {
public:
    static constexpr std::size_t capacity = N;
    CountedString() = default;
    CountedString(std::string_view text) { assign(text); }  // NOLINT: texts convert freely
    CountedString& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    void assign(std::string_view text) { text_.assign(text.substr(0, N)); }
    const std::string& str() const { return text_; }
    operator const std::string&() const { return text_; }  // NOLINT
    std::size_t length() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    bool operator==(const CountedString& other) const = default;

private:
    std::string text_;
};

// T[1..N]. An index outside 1..N is a fault of the program, not of the
// bench: it throws, so that main switches the valves off and names it,
// instead of reading the field beside the array inside the bench state.
template <class T, std::size_t N>
struct Array1 {
    std::array<T, N> items{};
    T& operator[](std::size_t i) { return items[checked(i)]; }
    const T& operator[](std::size_t i) const { return items[checked(i)]; }
    static constexpr std::size_t size() { return N; }
    auto begin() { return items.begin(); }
    auto end() { return items.end(); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
    bool operator==(const Array1& other) const = default;

private:
    static std::size_t checked(std::size_t i) {
        if (i < 1 || i > N)
            throw std::out_of_range("index " + std::to_string(static_cast<long long>(i)) + " outside 1.." +
                                    std::to_string(N));
        return i - 1;
    }
};
