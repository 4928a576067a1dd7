// Argument to cell: the one step between a converted argument and the plugin.

#include "simulator/cells.h"

#include "testhost/sim.h"

namespace simulator {

ScriptValue MakeCell(testhost::Host& host, const Argument& a) {
    switch (a.kind) {
        case Argument::Kind::kNone: return testhost::Host::NoneCell();
        case Argument::Kind::kInt: return testhost::Host::IntCell(a.bits);
        // Built from the bits: a float passed through the x87 stack would lose a signaling NaN.
        case Argument::Kind::kFloat: return {script_type::kFloat, a.bits};
        case Argument::Kind::kString: return host.StringCell(a.text);
        case Argument::Kind::kForm: return host.ObjectCell(a.form);
        case Argument::Kind::kFloatArray: {
            std::vector<ScriptValue> cells;
            for (std::uint32_t bits : a.numbers) cells.push_back({script_type::kFloat, bits});
            return host.ArrayCell(script_type::kFloatArray, cells);
        }
        case Argument::Kind::kFormArray: return host.SpellArrayCell(a.forms);
    }
    return testhost::Host::NoneCell();
}

}  // namespace simulator
