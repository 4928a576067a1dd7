// Prints a run's calls, results and changes as text or as JSON.

#include "simulator/report.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace simulator {

namespace {

using Json = nlohmann::ordered_json;

Json ToJson(const World& world, const Value& v) {
    switch (v.kind) {
        case Value::Kind::kInt: return v.integer;
        case Value::Kind::kFloat: return static_cast<double>(v.number);
        case Value::Kind::kForm: return v.form ? Json(world.NameOf(v.form)) : Json(nullptr);
        case Value::Kind::kFlag: return v.integer != 0;
    }
    return nullptr;
}

std::string Shown(const World& world, const CallOutcome& o) {
    return o.resultType == "String" ? "\"" + o.resultText + "\"" : ResultText(world, o);
}

std::string ExpectedText(const World& world, const PreparedCall& call) {
    if (call.function->result == "String") return "\"" + call.expectText + "\"";
    return world.Text(*call.expect);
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
    if (call.expect) line += o.expectMet ? "  (as expected)" : "  MISMATCH: expected " + ExpectedText(world, call);
    std::fprintf(out, "%s\n", line.c_str());
    for (const Change& c : o.changes)
        std::fprintf(out, "    %s.%s: %s -> %s\n", c.form.c_str(), c.field.c_str(), world.Text(c.before).c_str(),
                     world.Text(c.after).c_str());
}

void PrintSummary(std::FILE* out, const std::vector<CallOutcome>& outcomes) {
    std::size_t expected = 0, missed = 0;
    for (const CallOutcome& o : outcomes) {
        if (o.call->expect) ++expected;
        if (!o.expectMet) ++missed;
    }
    std::fprintf(out, "%zu call%s; expectations: %zu met, %zu missed\n", outcomes.size(), outcomes.size() == 1 ? "" : "s",
                 expected - missed, missed);
}

std::string JsonReport(const RunReport& r) {
    const World& world = *r.world;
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
        if (o.hasResult) c["result"] = o.resultType == "String" ? Json(o.resultText) : ToJson(world, o.result);
        if (call.expect) {
            c["expect"] = call.function->result == "String" ? Json(call.expectText) : ToJson(world, *call.expect);
            c["expect_met"] = o.expectMet;
            ++(o.expectMet ? met : missed);
        }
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
    const std::vector<Reading> readings = world.Read();
    for (const World::Form& f : world.Forms()) {
        Json fields = Json::object();
        for (const Reading& reading : readings)
            if (reading.form == f.name) fields[reading.field] = ToJson(world, reading.value);
        forms.push_back({{"name", f.name}, {"kind", f.kind}, {"id", f.formId}, {"fields", std::move(fields)}});
    }
    doc["forms"] = std::move(forms);
    doc["faults"] = r.faults;
    return doc.dump(2) + "\n";
}

}  // namespace simulator
