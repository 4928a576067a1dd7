#include "functions/spell_merge.h"

#include <cmath>
#include <cstdint>

#include "platform/fp_state.h"
#include "platform/interlocked.h"

// Numbers follow the game's own arithmetic bit for bit: products and sums in
// double precision, rounded to float where a field or a power is stored.
namespace {
constexpr UInt32 kUnchosen = 0xFFFFFFFFu;
constexpr float kCostExponent = 1.1f;  // used at its single-precision value

float CostPower(double x) { return static_cast<float>(std::pow(x, static_cast<double>(kCostExponent))); }

bool IsSpecialCode(UInt32 code) { return code >= 18 && code <= 22; }

struct Survey {
    UInt32 spellType = kUnchosen;
    UInt32 castingType = kUnchosen;
    UInt32 delivery = kUnchosen;
    BGSPerk* perk = nullptr;
    UInt32 anyFlag = 0;
    float castTimeSum = 0.0f;  // accumulated in single precision
    UInt32 used = 0;
    std::uint64_t totalEffects = 0;
    bool targetIsSource = false;
};

// Reads the used sources: element 0 up to the first none.
Survey SurveySources(const SpellItem* target, const VMArray<SpellItem*>& sources) {
    Survey s;
    for (UInt32 i = 0; i < sources.ElementCount(); ++i) {
        SpellItem* source = nullptr;
        sources.ReadElement(&source, i);
        if (!source) break;
        if (source == target) s.targetIsSource = true;
        if (s.spellType == kUnchosen) s.spellType = source->spellType;
        if (s.castingType == kUnchosen) s.castingType = source->castingType;
        if (s.delivery == kUnchosen) s.delivery = source->delivery;
        if (source->perk && !s.perk) s.perk = source->perk;
        if (source->anyFlag != 0) s.anyFlag = 1;
        s.castTimeSum += source->castTime;
        ++s.used;
        s.totalEffects += source->effects.count;
    }
    return s;
}

void WriteSpellProperties(SpellItem* target, const Survey& s, float extraFactor) {
    const UInt32 castingTypeBefore = target->castingType;
    target->castTime = static_cast<float>(static_cast<double>(s.castTimeSum) / s.used);
    if (castingTypeBefore == 1) target->castTime = static_cast<float>(static_cast<double>(target->castTime) * extraFactor);
    target->castingType = s.castingType;
    target->spellType = s.spellType;
    target->delivery = s.delivery;
    target->perk = s.perk;
    target->anyFlag = s.anyFlag;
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

// Copies one source entry, whose magic effect the caller read, into a target
// entry, scaled and recosted; answers what the entry adds to the magicka cost.
inline UInt32 MergeEffect(EffectEntry* t, const EffectEntry* s, EffectSetting* effect, const Factors& f,
                          float extraFactor) {
    // A missing magic effect merges with both flag bits clear.
    const UInt32 flags = effect ? effect->flags : 0;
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
    const UInt32 rounded = TruncateToLow32(static_cast<double>(t->cost) + 0.5);
    t->area = s->area;
    t->carried = s->carried;
    return rounded;
}
}  // namespace

bool AppliesExtraFactor(const EffectSetting* effect) {
    if (!effect) return true;
    if (effect->code88 != 1) return false;
    if (!(effect->flags38 & EffectSetting::kExtraFactorRestricted)) return true;
    const UInt32 code = effect->code78;
    return code == 0 || code == 4 || code == 5 || code == 34;
}

UInt32 MergeSpells(StaticFunctionTag*, SpellItem* target, VMArray<SpellItem*> sources, VMArray<float> magnitudeFactors,
                   VMArray<float> durationFactors, VMArray<float> costFactors, float extraFactor) {
    // The same bits whatever the calling thread's floating-point state.
    const FixedFloatingPoint fixedState;
    const UInt32 sourceCount = sources.ElementCount();
    if (!target || sourceCount == 0 || magnitudeFactors.ElementCount() != sourceCount ||
        durationFactors.ElementCount() != sourceCount || costFactors.ElementCount() != sourceCount) {
        return kMergeRefused;
    }
    const Survey survey = SurveySources(target, sources);
    // A target among the sources would be read while it is overwritten.
    if (survey.used == 0 || survey.targetIsSource) return kMergeRefused;
    if (target->effects.count < survey.totalEffects) return kMergeTargetTooSmall;

    // From here on the call runs to the end.
    WriteSpellProperties(target, survey, extraFactor);

    // Each source is resolved again here, and the game may have deleted or
    // changed it since the survey: a source that is gone (or is now the
    // target) adds nothing, and no source writes past the entries checked.
    const UInt32 checked = static_cast<UInt32>(survey.totalEffects);
    UInt32 costSum = 0;  // wraps at 32 bits
    UInt32 p = 0;
    bool plain = true;
    for (UInt32 q = 0; q < survey.used; ++q) {
        SpellItem* source = nullptr;
        sources.ReadElement(&source, q);
        float m = 0.0f, d = 0.0f, c = 0.0f;
        magnitudeFactors.ReadElement(&m, q);
        durationFactors.ReadElement(&d, q);
        costFactors.ReadElement(&c, q);
        if (!source || source == target) continue;
        const UInt32 count = LoadWord(&source->effects.count);
        EffectEntry* const* entries = LoadOnce(&source->effects.elements);
        const UInt32 room = checked - p;
        const UInt32 merged = count < room ? count : room;
        if (merged == 0) continue;
        const Factors factors = SourceFactors(m, d, c);
        for (UInt32 j = 0; j < merged; ++j) {
            const EffectEntry* s = entries[j];
            // Read once: the host may change the entry while scripts run.
            EffectSetting* effect = LoadOnce(&s->effect);
            if (plain && effect && IsSpecialCode(effect->code44)) plain = false;
            costSum += MergeEffect(target->effects.elements[p], s, effect, factors, extraFactor);
            ++p;
        }
    }
    target->magickaCost = costSum;
    return plain && p > 0 ? 1 : p;
}
