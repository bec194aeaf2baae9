#pragma once

#include <utility>
#include <variant>

// What a stage made, or why it made nothing. Every stage below cli/ hands its
// failures up this way (or as an optional failure, when it makes nothing),
// and cli/ alone turns them into words. A result left unread is a warning.
template <typename Value, typename Failure>
class [[nodiscard]] Result {
public:
    Result(Value value) : outcome_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : outcome_(std::in_place_index<1>, std::move(failure)) {}

    explicit operator bool() const { return outcome_.index() == 0; }
    Value& operator*() { return std::get<0>(outcome_); }
    const Value& operator*() const { return std::get<0>(outcome_); }
    Value* operator->() { return &std::get<0>(outcome_); }
    const Value* operator->() const { return &std::get<0>(outcome_); }
    const Failure& failure() const { return std::get<1>(outcome_); }

private:
    std::variant<Value, Failure> outcome_;
};
