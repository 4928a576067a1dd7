#include "functions/spell_merge.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "functions/truncation.h"
#include "platform/fp_state.h"
#include "platform/interlocked.h"

// A factor, read as any float argument is; a Float cell is the common kind.
[[gnu::always_inline]] inline float ReadFactor(const VMArray<float>& factors, std::uint32_t index) {
    const ScriptValue& cell = factors.array->elements[index];
    if (cell.type == script_type::kFloat) [[likely]] return std::bit_cast<float>(cell.payload);
    float value = 0.0f;
    factors.ReadElement(&value, index);
    return value;
}

// Numbers follow the game's own arithmetic bit for bit: products and sums in
// double precision, rounded to float where a field or a power is stored.
namespace {
constexpr std::uint32_t kUnchosen = 0xFFFFFFFFu;
constexpr float kCostExponent = 1.1f;  // used at its single-precision value

// The element of a source array, resolved inline: the merge reads each source
// twice.
[[gnu::always_inline]] inline SpellItem* ReadSource(const VMArray<SpellItem*>& sources, std::uint32_t index) {
    return static_cast<SpellItem*>(ResolveFormCell(&sources.array->elements[index], SpellItem::kFormType));
}

float CostPower(double x) { return static_cast<float>(std::pow(x, static_cast<double>(kCostExponent))); }

// A merged effect with one of these codes makes the merge answer its effect count.
bool EndsPlainness(std::uint32_t plainnessCode) { return plainnessCode >= 18 && plainnessCode <= 22; }

struct Survey {
    std::uint32_t spellType = kUnchosen;
    std::uint32_t castingType = kUnchosen;
    std::uint32_t delivery = kUnchosen;
    BGSPerk* perk = nullptr;
    std::uint32_t mergeFlag = 0;
    float castTimeSum = 0.0f;  // accumulated in single precision
    std::uint32_t used = 0;
    std::uint32_t totalEffects = 0;  // the sum's low word
    bool totalBeyond32 = false;  // the sum passed 2^32 - 1
    bool targetIsSource = false;
};

// Reads the used sources: element 0 up to the first none. The first source
// found sets every field it chooses; the loop goes on from the second.
Survey SurveySources(const SpellItem* target, const VMArray<SpellItem*>& sources) {
    Survey s;
    SpellItem* const first = ReadSource(sources, 0);  // the caller checked there is an element
    if (!first) return s;
    s.targetIsSource = first == target;
    s.spellType = first->spellType;
    s.castingType = first->castingType;
    s.delivery = first->delivery;
    s.perk = first->perk;
    s.mergeFlag = first->mergeFlag != 0 ? 1 : 0;
    s.castTimeSum += first->castTime;
    s.used = 1;
    s.totalEffects = first->effects.count;
    for (std::uint32_t i = 1; i < sources.ElementCount(); ++i) {
        SpellItem* const source = ReadSource(sources, i);
        if (!source) break;
        if (source == target) s.targetIsSource = true;
        if (s.spellType == kUnchosen) s.spellType = source->spellType;
        if (s.castingType == kUnchosen) s.castingType = source->castingType;
        if (s.delivery == kUnchosen) s.delivery = source->delivery;
        if (source->perk && !s.perk) s.perk = source->perk;
        if (source->mergeFlag != 0) s.mergeFlag = 1;
        s.castTimeSum += source->castTime;
        ++s.used;
        const std::uint32_t count = source->effects.count;
        s.totalEffects += count;
        if (s.totalEffects < count) s.totalBeyond32 = true;
    }
    return s;
}

void WriteSpellProperties(SpellItem* target, const Survey& s, float extraFactor) {
    const std::uint32_t castingTypeBefore = target->castingType;
    // The sources used are cells read from memory, fewer than 2^31: the count
    // widens as a signed word.
    target->castTime = static_cast<float>(static_cast<double>(s.castTimeSum) / static_cast<std::int32_t>(s.used));
    if (castingTypeBefore == 1) target->castTime = static_cast<float>(static_cast<double>(target->castTime) * extraFactor);
    target->castingType = s.castingType;
    target->spellType = s.spellType;
    target->delivery = s.delivery;
    target->perk = s.perk;
    target->mergeFlag = s.mergeFlag;
}

// One source's factors, widened, and the cost powers of the first two. The
// power of a factor is the same for every effect of the source, and an
// effect whose magnitude or duration stays out of the cost uses the power of
// exactly 1.0, which is 1.0 (pow(1.0, y) is exactly 1.0), so each source's
// powers are computed once and every effect selects its own.
struct Factors {
    double magnitude, duration, cost;
    double magnitudePower, durationPower;
};
Factors SourceFactors(float m, float d, float c) {
    return {m, d, c, CostPower(m), CostPower(d)};
}

// Whether the extra factor scales an effect's magnitude and cost.
bool AppliesExtraFactor(const EffectSetting* effect) {
    if (!effect) return true;
    if (effect->extraFactorGate != 1) return false;
    if (!(effect->extraFactorFlags & EffectSetting::kExtraFactorRestricted)) return true;
    const std::uint32_t code = effect->extraFactorCode;
    return code == 0 || code == 4 || code == 5 || code == 34;
}

// Copies one source entry, whose magic effect the caller read, into a target
// entry, scaled and recosted; answers what the entry adds to the magicka cost.
inline std::uint32_t MergeEffect(EffectEntry* t, const EffectEntry* s, EffectSetting* effect, const Factors& f,
                                 float extraFactor) {
    // A missing magic effect merges with both flag bits clear.
    const std::uint32_t flags = effect ? effect->costFlags : 0;
    t->effect = effect;

    t->magnitude = static_cast<float>(f.magnitude * s->magnitude);
    const bool magnitudeInCost = t->magnitude != 0.0f && !(flags & EffectSetting::kMagnitudeOutsideCost);
    const double magnitudePower = magnitudeInCost ? f.magnitudePower : 1.0;

    t->duration = TruncateToLow32(static_cast<double>(s->duration) * f.duration);
    const double durationPower =
        t->duration != 0 && !(flags & EffectSetting::kDurationOutsideCost) ? f.durationPower : 1.0;

    t->cost = static_cast<float>(durationPower * (magnitudePower * s->cost) * f.cost);

    if (magnitudeInCost && AppliesExtraFactor(effect)) {
        t->magnitude = static_cast<float>(static_cast<double>(t->magnitude) * extraFactor);
        t->cost = static_cast<float>(static_cast<double>(t->cost) * extraFactor);
    }
    const std::uint32_t rounded = TruncateToLow32(static_cast<double>(t->cost) + 0.5);
    t->area = s->area;
    t->carried = s->carried;
    return rounded;
}
}  // namespace

std::uint32_t MergeSpells(StaticFunctionTag*, SpellItem* target, VMArray<SpellItem*> sources,
                          VMArray<float> magnitudeFactors, VMArray<float> durationFactors, VMArray<float> costFactors,
                          float extraFactor) {
    // The same bits whatever the calling thread's floating-point state.
    const FixedFloatingPoint fixedState;
    // A missing array counts no elements, so with sources each factor array
    // must be there and as long.
    if (!target || !sources.array) return kMergeRefused;
    const std::uint32_t sourceCount = sources.array->count;
    if (sourceCount == 0 || !magnitudeFactors.array || magnitudeFactors.array->count != sourceCount ||
        !durationFactors.array || durationFactors.array->count != sourceCount || !costFactors.array ||
        costFactors.array->count != sourceCount) {
        return kMergeRefused;
    }
    const Survey survey = SurveySources(target, sources);
    // A target among the sources would be read while it is overwritten.
    if (survey.used == 0 || survey.targetIsSource) return kMergeRefused;
    if (survey.totalBeyond32 || target->effects.count < survey.totalEffects) return kMergeTargetTooSmall;

    // From here on the call runs to the end.
    WriteSpellProperties(target, survey, extraFactor);

    // Each source is resolved again here, and the game may have deleted or
    // changed it since the survey: a source that is gone (or is now the
    // target) adds nothing, and no source writes past the entries checked.
    const std::uint32_t checked = survey.totalEffects;
    std::uint32_t costSum = 0;  // wraps at 32 bits
    std::uint32_t p = 0;
    bool plain = true;
    for (std::uint32_t q = 0; q < survey.used; ++q) {
        SpellItem* const source = ReadSource(sources, q);
        if (!source || source == target) [[unlikely]] continue;
        const std::uint32_t count = LoadWord(&source->effects.count);
        EffectEntry* const* entries = LoadOnce(&source->effects.elements);
        const std::uint32_t room = checked - p;
        const std::uint32_t merged = count < room ? count : room;
        if (merged == 0) [[unlikely]] continue;
        // The factor cells are read only for a source that merges (reading
        // one has no effect).
        const float m = ReadFactor(magnitudeFactors, q);
        const float d = ReadFactor(durationFactors, q);
        const float c = ReadFactor(costFactors, q);
        const Factors factors = SourceFactors(m, d, c);
        for (std::uint32_t j = 0; j < merged; ++j) {
            const EffectEntry* s = entries[j];
            // Read once: the host may change the entry while scripts run.
            EffectSetting* effect = LoadOnce(&s->effect);
            if (plain && effect && EndsPlainness(effect->plainnessCode)) plain = false;
            costSum += MergeEffect(target->effects.elements[p], s, effect, factors, extraFactor);
            ++p;
        }
    }
    target->magickaCost = costSum;
    return plain && p > 0 ? 1 : p;
}
