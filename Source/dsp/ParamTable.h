/*
 * Declares the parameters as one macro list, ZG_PARAMETERS, which is expanded with different row
 * macros. One expansion here yields the Param indices and the row count; another, in the source
 * file, fills paramTable, so both share one order. Snapshots are float arrays in that order, which
 * lets a Param index address a row and its value alike. Choice values index the label arrays
 * below, so those arrays have to keep step with the ranges in the rows.
 */
#pragma once

#include <array>
#include <cstddef>

// The 99 host parameters, declared once. Everything else (the host parameter list,
// the engine snapshot and its smoothing, presets, state and the editor) walks this
// table by row index or by identifier. Plain data: the DSP library reads it too.

enum class ParamKind
{
    // The kind that skewFactorFor may bend and isSmoothedParam may glide; the other two get an
    // exponent of 1 and no glide.
    Float = 0,
    Bool = 1,
    // The value is a zero-based label index, held as a float like every other value in a snapshot.
    Choice = 2
};

// The fields stand in the order of the X(...) arguments, and the table fills them by position.
// Moving a field means changing the row macro too; two neighbouring floats swapped by mistake
// would still compile.
struct ParamRow
{
    // Made from the row's identifier by the preprocessor, so it is spelled exactly like the Param
    // enumerator. findParamIndex compares this text, case included.
    const char* id;
    // Can differ widely from the identifier: hpFreq is named "Low Cut". Lookup goes by id, so
    // changing a name leaves findParamIndex unaffected.
    const char* name;
    // Rows give the bare word, such as Bool, and the row macro puts ParamKind:: in front.
    ParamKind kind;
    float minValue;
    // Inclusive. For a choice row it is the index of the last label, so key runs to 11 with 12
    // labels and dlDiv to 7 with 8. A label added to an array needs this raised by hand.
    float maxValue;
    // In the row's own unit rather than normalised: mix defaults to 100, not 1. defaultSnapshot
    // copies it unchanged.
    float defaultValue;
    // Given in the row's unit. A step of 1 does not make a row a Choice: dblVoices counts in whole
    // steps but is a Float, and isSmoothedParam returns true for it.
    float step;
    // The value to sit at half travel. hpFreq, 20 to 400 with centre 80, has it at 60/380 of the
    // range, about 0.158, which gives an exponent near 0.376.
    float skewCentre; // 0: linear
    // Separate from the default and often different: cpThr starts at -18 with a neutral of 0,
    // cpRatio at 3 with a neutral of 1, and tuneAmt at 100 with a neutral of 0.
    float neutralValue;
    // An empty string, not null, where a row has no unit, as for the switches and the Q values.
    const char* unit;
    // More than a caption: isSmoothedParam compares it with "AUTO-TUNE" and "NOTE MAP", so
    // renaming either group would make its Float rows glide.
    const char* group;
    // Set row by row and not implied by the group: within AUTO-TUNE, key is global while tuneOn is
    // not.
    bool global;
};

// The table is laid out by hand, one row a line: the formatter leaves it alone.
// clang-format off
// X(id, name, kind, min, max, default, step, skewCentre, neutral, unit, group, global)
#define ZG_NOTE_ROWS(X, N, L)                                                                       \
    X (nOn##N, "Note " L, Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "NOTE MAP", true)
// N is pasted into the identifier, so it must be a plain number, and L must be a string literal
// because it is joined to "Tune ". Number 1 gives nCt1, named "Tune C#".
#define ZG_TUNE_ROWS(X, N, L)                                                                       \
    X (nCt##N, "Tune " L, Float, -50.0f, 50.0f, 0.0f, 1.0f, 0.0f, 0.0f, "c", "NOTE MAP", true)
// R is the row macro to repeat and X is handed through to it. The numbers follow the order of
// keyLabels, with C as 0.
#define ZG_TWELVE(R, X)                                                                             \
    R (X, 0, "C") R (X, 1, "C#") R (X, 2, "D") R (X, 3, "D#") R (X, 4, "E") R (X, 5, "F")          \
    R (X, 6, "F#") R (X, 7, "G") R (X, 8, "G#") R (X, 9, "A") R (X, 10, "A#") R (X, 11, "B")

// The order of the rows is their numbering. GLOBAL takes 0 to 4 and AUTO-TUNE 5 to 18, then come
// nOn0 to nOn11 at 19 to 30 and nCt0 to nCt11 at 31 to 42, which puts eqOn at 43. A row inserted
// in the middle shifts every later index. Each line but the last needs its backslash, and a //
// comment inside would swallow the rows after it, since the lines are joined first.
#define ZG_PARAMETERS(X)                                                                                       \
    X (inGain, "Input Gain", Float, -24.0f, 24.0f, 0.0f, 0.1f, 0.0f, 0.0f, "dB", "GLOBAL", true)               \
    X (outGain, "Output Gain", Float, -24.0f, 24.0f, 0.0f, 0.1f, 0.0f, 0.0f, "dB", "GLOBAL", true)             \
    X (mix, "Dry/Wet", Float, 0.0f, 100.0f, 100.0f, 1.0f, 0.0f, 100.0f, "%", "GLOBAL", true)                   \
    X (limOn, "Limiter", Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "GLOBAL", true)                         \
    X (limCeil, "Ceiling", Float, -12.0f, 0.0f, -0.3f, 0.1f, 0.0f, -0.3f, "dB", "GLOBAL", true)                \
    X (tuneOn, "Tune On", Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "AUTO-TUNE", false)                    \
    X (key, "Key", Choice, 0.0f, 11.0f, 0.0f, 1.0f, 0.0f, 0.0f, "", "AUTO-TUNE", true)                         \
    X (scale, "Scale", Choice, 0.0f, 25.0f, 0.0f, 1.0f, 0.0f, 0.0f, "", "AUTO-TUNE", true)                     \
    X (tuneAmt, "Correction", Float, 0.0f, 100.0f, 100.0f, 1.0f, 0.0f, 0.0f, "%", "AUTO-TUNE", false)          \
    X (retune, "Retune Speed", Float, 0.0f, 500.0f, 15.0f, 0.1f, 60.0f, 15.0f, "ms", "AUTO-TUNE", false)       \
    X (humanize, "Humanize", Float, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, "%", "AUTO-TUNE", false)             \
    X (hyst, "Note Stickiness", Float, 0.0f, 100.0f, 10.0f, 1.0f, 0.0f, 10.0f, "c", "AUTO-TUNE", false)        \
    X (transpose, "Transpose", Float, -12.0f, 12.0f, 0.0f, 1.0f, 0.0f, 0.0f, "st", "AUTO-TUNE", false)         \
    X (fine, "Fine Tune", Float, -100.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, "c", "AUTO-TUNE", false)             \
    X (refA, "A4 Reference", Float, 400.0f, 480.0f, 440.0f, 0.1f, 0.0f, 440.0f, "Hz", "AUTO-TUNE", true)       \
    X (rangeLow, "Range Low", Float, 80.0f, 400.0f, 80.0f, 1.0f, 150.0f, 80.0f, "Hz", "AUTO-TUNE", true)       \
    X (rangeHigh, "Range High", Float, 300.0f, 1200.0f, 1000.0f, 1.0f, 700.0f, 1000.0f, "Hz", "AUTO-TUNE", true) \
    X (sens, "Sensitivity", Float, 0.0f, 100.0f, 75.0f, 1.0f, 0.0f, 75.0f, "%", "AUTO-TUNE", true)             \
    X (gateDb, "Pitch Gate", Float, -90.0f, -30.0f, -80.0f, 1.0f, 0.0f, -80.0f, "dB", "AUTO-TUNE", true)       \
    ZG_TWELVE (ZG_NOTE_ROWS, X)                                                                                \
    ZG_TWELVE (ZG_TUNE_ROWS, X)                                                                                \
    X (eqOn, "EQ On", Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "EQUALIZER", false)                        \
    X (hpFreq, "Low Cut", Float, 20.0f, 400.0f, 80.0f, 1.0f, 80.0f, 20.0f, "Hz", "EQUALIZER", false)           \
    X (lsFreq, "Low Shelf Freq", Float, 40.0f, 600.0f, 150.0f, 1.0f, 150.0f, 150.0f, "Hz", "EQUALIZER", false) \
    X (lsGain, "Low Shelf Gain", Float, -15.0f, 15.0f, 0.0f, 0.1f, 0.0f, 0.0f, "dB", "EQUALIZER", false)       \
    X (b1f, "Bell 1 Freq", Float, 100.0f, 1000.0f, 300.0f, 1.0f, 300.0f, 300.0f, "Hz", "EQUALIZER", false)     \
    X (b1g, "Bell 1 Gain", Float, -15.0f, 15.0f, 0.0f, 0.1f, 0.0f, 0.0f, "dB", "EQUALIZER", false)             \
    X (b1q, "Bell 1 Q", Float, 0.3f, 8.0f, 1.2f, 0.01f, 1.5f, 1.2f, "", "EQUALIZER", false)                    \
    X (b2f, "Bell 2 Freq", Float, 400.0f, 5000.0f, 1500.0f, 1.0f, 1500.0f, 1500.0f, "Hz", "EQUALIZER", false)  \
    X (b2g, "Bell 2 Gain", Float, -15.0f, 15.0f, 0.0f, 0.1f, 0.0f, 0.0f, "dB", "EQUALIZER", false)             \
    X (b2q, "Bell 2 Q", Float, 0.3f, 8.0f, 1.0f, 0.01f, 1.5f, 1.0f, "", "EQUALIZER", false)                    \
    X (b3f, "Bell 3 Freq", Float, 1500.0f, 12000.0f, 4000.0f, 1.0f, 4000.0f, 4000.0f, "Hz", "EQUALIZER", false) \
    X (b3g, "Bell 3 Gain", Float, -15.0f, 15.0f, 0.0f, 0.1f, 0.0f, 0.0f, "dB", "EQUALIZER", false)             \
    X (b3q, "Bell 3 Q", Float, 0.3f, 8.0f, 1.0f, 0.01f, 1.5f, 1.0f, "", "EQUALIZER", false)                    \
    X (hsFreq, "High Shelf Freq", Float, 2000.0f, 16000.0f, 10000.0f, 1.0f, 8000.0f, 10000.0f, "Hz", "EQUALIZER", false) \
    X (hsGain, "High Shelf Gain", Float, -15.0f, 15.0f, 0.0f, 0.1f, 0.0f, 0.0f, "dB", "EQUALIZER", false)      \
    X (lpFreq, "High Cut", Float, 3000.0f, 20000.0f, 20000.0f, 1.0f, 12000.0f, 20000.0f, "Hz", "EQUALIZER", false) \
    X (dsOn, "De-Ess On", Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "DE-ESSER", false)                     \
    X (dsFreq, "De-Ess Freq", Float, 3000.0f, 12000.0f, 7000.0f, 1.0f, 6500.0f, 7000.0f, "Hz", "DE-ESSER", false) \
    X (dsThr, "De-Ess Threshold", Float, -50.0f, 0.0f, -30.0f, 0.1f, 0.0f, 0.0f, "dB", "DE-ESSER", false)      \
    X (dsAmt, "De-Ess Amount", Float, 0.0f, 100.0f, 50.0f, 1.0f, 0.0f, 0.0f, "%", "DE-ESSER", false)           \
    X (cpOn, "Comp On", Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "COMPRESSOR", false)                     \
    X (cpThr, "Threshold", Float, -60.0f, 0.0f, -18.0f, 0.1f, 0.0f, 0.0f, "dB", "COMPRESSOR", false)           \
    X (cpRatio, "Ratio", Float, 1.0f, 20.0f, 3.0f, 0.1f, 4.0f, 1.0f, ":1", "COMPRESSOR", false)                \
    X (cpAtk, "Attack", Float, 0.1f, 100.0f, 8.0f, 0.1f, 10.0f, 8.0f, "ms", "COMPRESSOR", false)               \
    X (cpRel, "Release", Float, 10.0f, 1000.0f, 120.0f, 1.0f, 150.0f, 120.0f, "ms", "COMPRESSOR", false)       \
    X (cpKnee, "Knee", Float, 0.0f, 24.0f, 6.0f, 0.1f, 0.0f, 6.0f, "dB", "COMPRESSOR", false)                  \
    X (cpMake, "Makeup", Float, 0.0f, 24.0f, 0.0f, 0.1f, 0.0f, 0.0f, "dB", "COMPRESSOR", false)                \
    X (cpMix, "Comp Mix", Float, 0.0f, 100.0f, 100.0f, 1.0f, 0.0f, 100.0f, "%", "COMPRESSOR", false)           \
    X (satOn, "Sat On", Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "SATURATION", false)                     \
    X (satDrive, "Drive", Float, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, "%", "SATURATION", false)               \
    X (satMix, "Sat Mix", Float, 0.0f, 100.0f, 100.0f, 1.0f, 0.0f, 100.0f, "%", "SATURATION", false)           \
    X (dbl, "Doubler", Float, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, "%", "DOUBLER", false)                     \
    X (dblVoices, "Doubler Voices", Float, 1.0f, 4.0f, 2.0f, 1.0f, 0.0f, 2.0f, "", "DOUBLER", false)           \
    X (dblDelay, "Doubler Delay", Float, 5.0f, 60.0f, 22.0f, 0.1f, 0.0f, 22.0f, "ms", "DOUBLER", false)        \
    X (dblDetune, "Doubler Detune", Float, 0.0f, 30.0f, 10.0f, 0.1f, 0.0f, 10.0f, "c", "DOUBLER", false)       \
    X (dblWidth, "Doubler Width", Float, 0.0f, 100.0f, 100.0f, 1.0f, 0.0f, 100.0f, "%", "DOUBLER", false)      \
    X (dblTone, "Doubler Tone", Float, 2000.0f, 20000.0f, 9000.0f, 1.0f, 7000.0f, 9000.0f, "Hz", "DOUBLER", false) \
    X (dblMode, "Doubler Mode", Choice, 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "DOUBLER", false)              \
    X (dblOct, "Octave Up Mix", Float, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, "%", "DOUBLER", false)            \
    X (dlOn, "Delay On", Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "DELAY", false)                         \
    X (dlMix, "Delay Mix", Float, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, "%", "DELAY", false)                   \
    X (dlTime, "Delay Time", Float, 20.0f, 1500.0f, 350.0f, 1.0f, 350.0f, 350.0f, "ms", "DELAY", false)        \
    X (dlSync, "Tempo Sync", Bool, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, "", "DELAY", false)                     \
    X (dlDiv, "Sync Division", Choice, 0.0f, 7.0f, 3.0f, 1.0f, 0.0f, 3.0f, "", "DELAY", false)                 \
    X (dlFb, "Feedback", Float, 0.0f, 95.0f, 30.0f, 1.0f, 0.0f, 30.0f, "%", "DELAY", false)                    \
    X (dlTone, "Delay Tone", Float, 500.0f, 16000.0f, 5000.0f, 1.0f, 4000.0f, 5000.0f, "Hz", "DELAY", false)   \
    X (dlHp, "Delay Low Cut", Float, 20.0f, 1000.0f, 150.0f, 1.0f, 200.0f, 150.0f, "Hz", "DELAY", false)       \
    X (dlPing, "Ping-Pong", Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "DELAY", false)                      \
    X (rvOn, "Reverb On", Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "REVERB", false)                       \
    X (rvMix, "Reverb Mix", Float, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, "%", "REVERB", false)                 \
    X (rvSize, "Size", Float, 0.0f, 100.0f, 55.0f, 1.0f, 0.0f, 55.0f, "%", "REVERB", false)                    \
    X (rvDamp, "Damping", Float, 0.0f, 100.0f, 50.0f, 1.0f, 0.0f, 50.0f, "%", "REVERB", false)                 \
    X (rvPre, "Pre-Delay", Float, 0.0f, 200.0f, 20.0f, 1.0f, 0.0f, 20.0f, "ms", "REVERB", false)               \
    X (rvWidth, "Reverb Width", Float, 0.0f, 100.0f, 100.0f, 1.0f, 0.0f, 100.0f, "%", "REVERB", false)         \
    X (rvLow, "Reverb Low Cut", Float, 20.0f, 1000.0f, 200.0f, 1.0f, 200.0f, 200.0f, "Hz", "REVERB", false)    \
    X (rvHigh, "Reverb High Cut", Float, 1000.0f, 20000.0f, 10000.0f, 1.0f, 8000.0f, 10000.0f, "Hz", "REVERB", false)
// clang-format on

// Row indices by identifier: Param::cpThr is the row (and host index) of `cpThr`.
namespace Param
{
// Keeps the identifier and drops the other arguments, leaving a comma after each name.
#define ZG_INDEX_ROW(id, ...) id,
    // Unscoped inside a namespace, so the names need the Param:: prefix yet convert to int without
    // a cast, as the switch in choiceLabelsFor relies on.
    enum Index : int
    {
        // The last row leaves a comma behind it, so count takes the next value, which is the
        // number of rows.
        ZG_PARAMETERS (ZG_INDEX_ROW) count
    };
#undef ZG_INDEX_ROW
}

constexpr int numParams = Param::count;
// Stops the build when a row is added or lost until the number is changed on purpose. It does not
// notice rows that are reordered.
static_assert (numParams == 99, "the parameter table has 99 rows");

// A const object at namespace scope is private to its source file by default; this extern
// declaration lets the one definition be shared.
extern const std::array<ParamRow, numParams> paramTable;

// The flat per-block copy of all plain values, in table order.
using ParamSnapshot = std::array<float, numParams>;

// Snapshot with every parameter at its default.
ParamSnapshot defaultSnapshot();

// Skew exponent that puts skewCentre at the middle of the travel, computed in
// 32-bit floats; 1 (linear) when the centre is not strictly inside the range.
float skewFactorFor (const ParamRow& param);

// Row index of an identifier, or -1.
int findParamIndex (const char* id);

// Float rows outside the pitch-correction and note-map groups glide per block.
bool isSmoothedParam (const ParamRow& param);

// Choice labels of the key, doubler-mode and sync-division rows (the scale labels
// live with the scale table of the pitch corrector).
constexpr std::array<const char*, 12> keyLabels { "C", "C#", "D", "D#", "E", "F",
                                                  "F#", "G", "G#", "A", "A#", "B" };
// In the order of the dblMode values: its default of 1 selects "Double Wide".
constexpr std::array<const char*, 5> doublerModeLabels { "Double Tight", "Double Wide", "Stack 3",
                                                         "Haas Delay", "Octave Up" };
// Runs parallel to delayDivisionBeats, so an entry must be added or moved in both. The dlDiv
// default of 3 is "1/8", or 0.5 quarter notes: 250 ms at 120 beats per minute.
constexpr std::array<const char*, 8> delayDivisionLabels { "1/2", "1/4", "1/4 dotted", "1/8",
                                                           "1/8 dotted", "1/8 triplet", "1/16",
                                                           "1/16 triplet" };

// Quarter notes per sync division, in the order of delayDivisionLabels.
constexpr std::array<double, 8> delayDivisionBeats { 2.0, 1.0, 1.5, 0.5, 0.75, 1.0 / 3.0, 0.25, 1.0 / 6.0 };

// Labels of a choice row as plain C strings; count 0 for any other row.
struct ChoiceList
{
    // Borrowed, not owned: the list points at an existing array and frees nothing. It is null when
    // count is 0.
    const char* const* labels = nullptr;
    int count = 0;
};
// Takes the row's index, such as Param::key, not the choice currently selected. Bool and Float
// rows give the empty list, as does an index outside the table.
ChoiceList choiceLabelsFor (int rowIndex);
