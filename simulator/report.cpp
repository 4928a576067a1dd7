// Prints a run's calls, results and changes as text or as JSON.

#include "simulator/report.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace simulator {

namespace {

using Json = nlohmann::ordered_json;

Json ToJson(const World& world, const Value& v) {
    switch (v.kind) {
        case Value::Kind::kInt: return v.integer;
        // JSON has no NaN nor infinity: those are written as their text (value.h).
        case Value::Kind::kFloat:
            // Widening to double keeps the value exactly, so a Float of 0.1 appears as
            // 0.10000000149011612. Both branches are wrapped in Json because the conditional needs
            // one common type.
            return std::isfinite(v.Number()) ? Json(static_cast<double>(v.Number())) : Json(FloatText(v.bits));
        case Value::Kind::kForm: return v.form ? Json(world.NameOf(v.form)) : Json(nullptr);
        case Value::Kind::kFlag: return v.integer != 0;
    }
    return nullptr;
}

// A text in quotes, written back with the language's escapes.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // A quote or backslash gets its backslash here and is then added itself by the last else
        // below, so a"b becomes "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out + "\"";
}

std::string Shown(const World& world, const CallOutcome& o) {
    return o.resultType == "String" ? Quoted(o.resultText) : ResultText(world, o);
}

// Call it only when call.expect is set, as PrintCall does: the last two returns read through it.
// The expected text of a String is kept apart, in expectText.
std::string ExpectedText(const World& world, const PreparedCall& call) {
    if (call.function->result == "String") return Quoted(call.expectText);
    if (GivesFormId(*call.function)) return world.FormIdShown(static_cast<std::uint32_t>(call.expect->integer));
    return world.Shown(*call.expect);
}

// A result or an expected result in JSON: a form ID as its text, like the forms' "id".
Json ResultJson(const World& world, const testhost::RegisteredFunction& function, const Value& v) {
    // The cast takes the integer modulo 2^32, so a form ID that arrives as a negative Int gets its
    // bits back: -16777216 is 0xFF000000.
    if (GivesFormId(function)) return FormIdText(static_cast<std::uint32_t>(v.integer));
    return ToJson(world, v);
}

}  // namespace

void PrintCall(std::FILE* out, const World& world, const CallOutcome& o) {
    const PreparedCall& call = *o.call;
    std::string line;
    if (call.line) {
        line = "line " + std::to_string(call.line);
        line.resize(std::max<std::size_t>(line.size(), 8), ' ');
        line += "  ";
    }
    line += call.text;
    if (o.hasResult) line += " = " + Shown(world, o);
    // With an expected result the note speaks of the result alone, even if fields were expected
    // too; missed fields follow on lines of their own. The note about fields appears when no
    // result was expected.
    if (call.expect) line += o.resultMet ? "  (as expected)" : "  MISMATCH: expected " + ExpectedText(world, call);
    else if (!call.expectFields.empty() && o.expectMet) line += "  (fields as expected)";
    std::fprintf(out, "%s\n", line.c_str());
    for (const FieldMiss& m : o.fieldMisses)
        std::fprintf(out, "    MISMATCH: %s is %s, expected %s\n", m.expect->field.c_str(), world.Shown(m.actual).c_str(),
                     world.Shown(m.expect->value).c_str());
    for (const Change& c : o.changes)
        std::fprintf(out, "    %s.%s: %s -> %s\n", c.form.c_str(), c.field.c_str(), world.Shown(c.before).c_str(),
                     world.Shown(c.after).c_str());
}

// Counts calls, not single expectations: a call that expects a result and two fields is one, and
// it is missed if any of them fails. The subtraction relies on expectMet being true for a call
// that expects nothing.
void PrintSummary(std::FILE* out, const std::vector<CallOutcome>& outcomes) {
    std::size_t expected = 0, missed = 0;
    for (const CallOutcome& o : outcomes) {
        if (o.call->expect || !o.call->expectFields.empty()) ++expected;
        if (!o.expectMet) ++missed;
    }
    std::fprintf(out, "%zu call%s; expectations: %zu met, %zu missed\n", outcomes.size(), outcomes.size() == 1 ? "" : "s",
                 expected - missed, missed);
}

std::string JsonReport(const RunReport& r) {
    const World& world = *r.world;
    // An ordered_json writes its keys in the order they are first set, so the order of the
    // assignments below is the order of the document.
    Json doc;
    doc["scenario"] = r.scenario;
    doc["plugin"] = {{"name", r.plugin->name}, {"version", r.plugin->version}};
    Json calls = Json::array();
    std::size_t met = 0, missed = 0;
    for (const CallOutcome& o : *r.outcomes) {
        const PreparedCall& call = *o.call;
        Json c;
        c["line"] = call.line;
        c["call"] = call.text;
        c["function"] = call.function->name;
        if (o.hasResult)
            c["result"] = o.resultType == "String" ? Json(o.resultText) : ResultJson(world, *call.function, o.result);
        if (call.expect) {
            c["expect"] = call.function->result == "String" ? Json(call.expectText)
                                                            : ResultJson(world, *call.function, *call.expect);
        }
        if (!call.expectFields.empty()) {
            Json fields = Json::array();
            for (const PreparedCall::FieldExpect& e : call.expectFields) {
                // A miss is recognized by the address of its expectation, not by the field's name.
                // This holds as long as the outcomes point to the very PreparedCall objects walked
                // here, and not to copies.
                const auto miss = std::find_if(o.fieldMisses.begin(), o.fieldMisses.end(),
                                               [&](const FieldMiss& m) { return m.expect == &e; });
                fields.push_back({{"field", e.field},
                                  {"expect", ToJson(world, e.value)},
                                  {"met", miss == o.fieldMisses.end()}});
            }
            c["expect_fields"] = std::move(fields);
        }
        if (call.expect || !call.expectFields.empty()) {
            c["expect_met"] = o.expectMet;
            // Adds one to whichever counter the condition picks. Calls without expectations count
            // in neither, as in PrintSummary.
            ++(o.expectMet ? met : missed);
        }
        // Made an array at once, so that a call that changed nothing shows [] and not null.
        Json changes = Json::array();
        for (const Change& ch : o.changes)
            changes.push_back({{"form", ch.form}, {"field", ch.field}, {"before", ToJson(world, ch.before)},
                               {"after", ToJson(world, ch.after)}});
        c["changes"] = std::move(changes);
        calls.push_back(std::move(c));
    }
    doc["calls"] = std::move(calls);
    doc["expectations"] = {{"met", met}, {"missed", missed}};
    Json forms = Json::array();
    // Read once for all the forms, and after the calls and scripts, so these are the final values.
    // The loop below picks each form's readings by name, which works because Read refuses
    // duplicate names.
    const std::vector<Reading> readings = world.Read();
    for (const World::Form& f : world.Forms()) {
        Json fields = Json::object();
        for (const Reading& reading : readings)
            if (reading.form == f.name) fields[reading.field] = ToJson(world, reading.value);
        forms.push_back({{"name", f.name}, {"kind", f.kind}, {"id", FormIdText(f.formId)}, {"fields", std::move(fields)}});
    }
    doc["forms"] = std::move(forms);
    doc["faults"] = r.faults;
    return doc.dump(2) + "\n";
}

}  // namespace simulator
