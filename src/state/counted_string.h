// Texts of bounded length as the settings records hold them, and arrays that
// are indexed from 1 as the bench counts tests, meters, sensors and points.
#pragma once
#include <array>
#include <cstddef>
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

// T[1..N]
template <class T, std::size_t N>
struct Array1 {
    std::array<T, N> items{};
    T& operator[](std::size_t i) { return items[i - 1]; }
    const T& operator[](std::size_t i) const { return items[i - 1]; }
    static constexpr std::size_t size() { return N; }
    auto begin() { return items.begin(); }
    auto end() { return items.end(); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
    bool operator==(const Array1& other) const = default;
};
