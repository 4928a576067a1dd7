#pragma once
// The plugin started as the loader and the game start it, and calls made
// through its function objects' dispatch slot as the script machine makes
// them, with every named field that changed.

#include <optional>
#include <string>
#include <vector>

#include "simulator/argument_text.h"
#include "simulator/scenario.h"
#include "simulator/world.h"
#include "testhost/registered.h"

namespace testhost {
class Host;
class Loader;
}  // namespace testhost

namespace simulator {

struct StartedPlugin {
    bool queried = false;
    bool loaded = false;
    bool registered = false;
    std::string name;            // as the query reported it
    std::uint32_t version = 0;
    std::vector<IFunction*> objects;
    std::vector<testhost::RegisteredFunction> functions;  // in registration order
};

// Query, load and the registration callback. The plugin's log echo to
// standard output is kept out of the program's own output.
StartedPlugin StartPlugin(testhost::Host& host, testhost::Loader& loader);

// Checks that the DLL can be loaded before the host loads it; on failure
// answers false with where it was looked for. Always true where the plugin
// is linked in.
bool ProbePlugin(std::string* message);

const testhost::RegisteredFunction* FindFunction(const StartedPlugin& plugin, const std::string& name);

// A call ready to be made: its function and converted arguments.
struct PreparedCall {
    std::size_t line = 0;
    std::string text;  // as written
    const testhost::RegisteredFunction* function = nullptr;
    std::vector<Argument> arguments;
    std::optional<Value> expect;
    std::string expectText;  // the expected result of a String function
    struct FieldExpect {
        std::size_t line = 0;
        std::string field;  // "Torch.radius", as written
        std::size_t index = 0;  // in World::Read
        Value value;
    };
    std::vector<FieldExpect> expectFields;
};

// "SetLightRadius(Torch, 512)" checked against the registered functions and
// the world; bad input throws InputError for the file and line.
PreparedCall PrepareCall(const StartedPlugin& plugin, const World& world, const CallSpec& written, const std::string& file);
// The same from command-line words: a function name, then one word per argument.
PreparedCall PrepareCommandLine(const StartedPlugin& plugin, const World& world, const std::vector<std::string>& words);

struct Change {
    std::string form;
    std::string field;
    Value before;
    Value after;
};

// A field that did not hold its expected value after the call.
struct FieldMiss {
    const PreparedCall::FieldExpect* expect = nullptr;
    Value actual;
};

struct CallOutcome {
    const PreparedCall* call = nullptr;
    bool hasResult = false;  // false for a function without a result
    std::string resultType;
    Value result;
    std::string resultText;  // a String result; Value holds the other kinds
    bool answered = false;   // slot 22 answered true
    std::vector<Change> changes;
    bool resultMet = true;  // the result is the expected one, or none was expected
    std::vector<FieldMiss> fieldMisses;
    bool expectMet = true;  // the result and every expected field
    std::vector<std::string> faults;  // counts the call did not give back
};

// Makes the call. Every count the host keeps must come back once the
// result cell is released, except the script object made for a form the
// call returned, which stays held by its binding alone.
CallOutcome MakeCall(testhost::Host& host, const World& world, const PreparedCall& call);

// The functions whose Int result is a form ID, which reports write in hex.
bool GivesFormId(const testhost::RegisteredFunction& function);

// A result as a report shows it: texts unquoted, forms by name and form ID,
// a form ID in hex (World::Shown, World::FormIdShown).
std::string ResultText(const World& world, const CallOutcome& outcome);

}  // namespace simulator
