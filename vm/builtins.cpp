// The base game's natives whose effect needs no game: the log and message
// functions (reported to the host), waiting and updates on the virtual
// clock, the seeded random numbers and the Math functions (angles in
// degrees, as the game's are).
#include <cmath>
#include <numbers>

#include "machine.h"

namespace vm {

namespace {

// A missing argument takes the fallback, which is how the natives get their default parameters.
// Null as Cast's last argument means that a failed conversion is not reported here.
float FloatArg(const std::vector<Value>& args, std::size_t i, float fallback) {
    if (i >= args.size()) return fallback;
    return Cast(args[i], Type::Parse("Float"), nullptr).f;
}
// The same rule for Int: RandomInt called with no arguments gets 0 and 100 this way.
std::int32_t IntArg(const std::vector<Value>& args, std::size_t i, std::int32_t fallback) {
    if (i >= args.size()) return fallback;
    return Cast(args[i], Type::Parse("Int"), nullptr).i;
}
std::string TextArg(const std::vector<Value>& args, std::size_t i) { return i < args.size() ? Text(args[i]) : ""; }

// Degrees in one radian, about 57.29578. Multiplying turns radians into degrees and dividing does
// the reverse: 90 / 57.29578 gives about 1.5708.
constexpr float kDegrees = static_cast<float>(180.0 / std::numbers::pi);

}  // namespace

// True means the call was dealt with here and result holds its value; false tells the caller that
// the function is not one of these. The result is reset first, so a function that returns nothing
// leaves no old value behind.
bool Machine::Builtin(std::string_view className, std::string_view name, Instance* self, std::vector<Value>& args,
                      Value& result) {
    auto is = [&](const char* cls, const char* fn) { return SameName(className, cls) && SameName(name, fn); };
    result = {};
    if (is("Debug", "Trace")) {
        Send(Message::Kind::Trace, TextArg(args, 0));
        return true;
    }
    if (is("Debug", "Notification")) {
        Send(Message::Kind::Notification, TextArg(args, 0));
        return true;
    }
    if (is("Debug", "MessageBox")) {
        Send(Message::Kind::MessageBox, TextArg(args, 0));
        return true;
    }
    // Zero and negative times leave the clock alone, so a script cannot turn it back.
    if (is("Utility", "Wait") || is("Utility", "WaitMenuMode")) {
        const float seconds = FloatArg(args, 0, 0);
        if (seconds > 0) Advance(seconds);
        return true;
    }
    if (is("Utility", "GetCurrentRealTime")) {
        result = Value::Float(static_cast<float>(clock_));
        return true;
    }
    if (is("Utility", "RandomInt")) {
        // Both ends can be drawn. The swap is needed because the distribution requires low <=
        // high: RandomInt(10, 1) draws from 1 to 10.
        std::int32_t low = IntArg(args, 0, 0), high = IntArg(args, 1, 100);
        if (low > high) std::swap(low, high);
        result = Value::Int(std::uniform_int_distribution<std::int32_t>(low, high)(random_));
        return true;
    }
    if (is("Utility", "RandomFloat")) {
        float low = FloatArg(args, 0, 0), high = FloatArg(args, 1, 1);
        if (low > high) std::swap(low, high);
        // A draw from 0 to 1 is stretched over the range: for 2 and 6, a draw of 0.25 gives 3.
        result = Value::Float(low + (high - low) * std::uniform_real_distribution<float>(0, 1)(random_));
        return true;
    }
    if (SameName(className, "Math")) {
        const float x = FloatArg(args, 0, 0);
        struct Unary {
            const char* name;
            float (*f)(float);
        };
        // Lambdas that capture nothing convert to plain function pointers, which lets the table be
        // constexpr. Functions of one number that return a Float fit here; pow, Floor and Ceiling
        // differ and follow below.
        static constexpr Unary kUnary[] = {
            {"abs", [](float v) { return std::fabs(v); }},
            {"sqrt", [](float v) { return std::sqrt(v); }},
            {"sin", [](float v) { return std::sin(v / kDegrees); }},
            {"cos", [](float v) { return std::cos(v / kDegrees); }},
            {"tan", [](float v) { return std::tan(v / kDegrees); }},
            {"asin", [](float v) { return std::asin(v) * kDegrees; }},
            {"acos", [](float v) { return std::acos(v) * kDegrees; }},
            {"atan", [](float v) { return std::atan(v) * kDegrees; }},
            {"DegreesToRadians", [](float v) { return v / kDegrees; }},
            {"RadiansToDegrees", [](float v) { return v * kDegrees; }},
        };
        for (const Unary& u : kUnary)
            if (SameName(name, u.name)) {
                result = Value::Float(u.f(x));
                return true;
            }
        if (SameName(name, "pow")) {
            result = Value::Float(std::pow(x, FloatArg(args, 1, 0)));
            return true;
        }
        if (SameName(name, "Floor") || SameName(name, "Ceiling")) {
            // The script gets an Int, so the Float goes through Cast and follows its rules for
            // numbers beyond the Int range. Floor(-1.5) gives -2 and Ceiling(-1.5) gives -1.
            const float r = SameName(name, "Floor") ? std::floor(x) : std::ceil(x);
            result = Cast(Value::Float(r), Type::Parse("Int"), nullptr);
            return true;
        }
    }
    // These match by function name alone, whatever the class, and need an object; without one the
    // call is reported as not handled.
    if (self) {
        if (SameName(name, "RegisterForSingleUpdate") || SameName(name, "RegisterForUpdate")) {
            const double seconds = FloatArg(args, 0, 0);
            const bool repeat = SameName(name, "RegisterForUpdate");
            // An object has at most one registration, so a new one replaces the old.
            std::erase_if(updates_, [&](const Update& u) { return u.object == self; });
            // At clock 10, RegisterForUpdate(5) stores 15 as the due time and 5 as the period. A
            // period of 0 marks a single update, so a repeating one with no positive interval gets
            // 0.001 instead.
            updates_.push_back({clock_ + seconds, self, repeat ? (seconds > 0 ? seconds : 0.001) : 0});
            return true;
        }
        if (SameName(name, "UnregisterForUpdate")) {
            std::erase_if(updates_, [&](const Update& u) { return u.object == self; });
            return true;
        }
        if (SameName(name, "GetFormID")) {
            // The id's 32 bits are kept, so ids from 0x80000000 up come out negative.
            result = Value::Int(static_cast<std::int32_t>(self->formId));
            return true;
        }
    }
    return false;
}

}  // namespace vm
