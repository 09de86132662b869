// Gradient event lists (kernels): labelled gradient records and markers placed on one time line
// by relative actions, the timing queries between their events, and the front ends that work on
// one selected list. "Kernel" and "grad list" name the same structure.
//
// All times are in seconds on the fixed gradient raster (kGradRaster, 4 us) with the tolerance
// 1e-9, whatever a record's own `resolution`. Nothing here issues a statement; the three builds
// behave alike. Every failure ends the run through host::abort_message with "operation: text" (no
// build prefix, no numbered code).
//
// Ownership: a list is a pointer to its newest node (null for an empty list). The caller owns the
// variable that holds it (the list head), sets it to null before its first use and empties it
// with initGradList when done; the operations that add to or empty a list take the address of
// that variable, the others take the head itself. A node owns its two labels; the gradient record
// belongs to the caller and must outlive the list. Records are read live: a record changed after
// it was added changes the node's duration and instants at the next query, but start times are
// only recomputed when a node is added or the list is re-timed.
#pragma once

#include <cstdint>
#include <string>

#include "engine/generic.h"

namespace orv {

// How a node's start time follows from its reference node (ref) and the node durations (dur).
enum ListAction : std::int32_t {
    START_TIME = 1,   // start = actionTime
    BEFORE = 2,       // ends actionTime before ref starts: ref start - dur - actionTime
    BEHIND = 3,       // starts actionTime after ref ends: ref start + ref dur + actionTime
    BEHIND_LAST = 4,  // accepted when adding only; stored as BEHIND with a resolved reference
    SAME_START = 5,   // ref start + actionTime
    SAME_END = 6,     // ends actionTime after ref ends: ref start + ref dur - dur + actionTime
};

// The logical output axis of a node; a marker has no waveform and is left out of summaries.
enum LogicalAxis : std::int32_t {
    MARKER_AXIS = 1,
    READ_AXIS = 2,
    READ2_AXIS = 3,
    PHASE_AXIS = 4,
    PHASE2_AXIS = 5,
    SLICE_AXIS = 6,
    SLICE2_AXIS = 7,
};

// Labels no node may bear; the timing queries read them as the start and the end of the list.
inline constexpr const char* kStartOfList = "START_OF_LIST";
inline constexpr const char* kEndOfList = "END_OF_LIST";
inline constexpr const char* kStartOfKernel = "START_OF_KERNEL";
inline constexpr const char* kEndOfKernel = "END_OF_KERNEL";

// One node of an event list (after the two pointers, fields in the order its dump, displayNodeInfo,
// prints them).
struct GradientListNode {
    GradientListNode* next = nullptr;  // the next older node; null at the oldest
    // The placed record (any tagged record, or &marker); referenced, not owned.
    GradientHead* grad = nullptr;
    std::string label;             // the label the node answers to
    std::int32_t count = 0;        // later nodes that placed the same record under this label
    std::int32_t logicalAxis = 0;  // LogicalAxis
    double startTime = 0;          // s: the resolved start time
    std::int32_t action = 0;       // stored ListAction: 1, 2, 3, 5 or 6, never 4
    std::string refLabel;          // the reference node's label; empty for none
    double actionTime = 0;         // s: the action's time operand
    std::int32_t invert = 0;       // 1: the waveform and amplitude enter the outputs negated
};

// The record of every marker node: a head of tag 0 (TYPE_NULL) and nothing more.
extern GradientHead marker;
// The caller's list-head variable that the front ends work on; null until one is selected. The
// variable must live while it is selected: selecting another list (or the library reset) is the
// only way to let go of it.
extern GradientListNode** workingList;
// The overlap flag of the last timing query made through the front ends (0 or 1).
extern std::int32_t gradEventsOverlap;

// Back to the process-start state: no working list, overlap flag 0, the re-resolution's scratch
// array released. The lists themselves belong to their callers.
void resetListsState();

// ---- building and timing a list ---------------------------------------------------------------

// Validates, places and pushes a new node as the newest; stores the list's duration after the
// push in *listDuration; returns the record's duration (0 for a marker). A repeated addition of
// the same record under a label is labelled label + repeat count ("ro", "ro1", "ro2").
double addToGradList(GradientListNode** head, GradientHead* grad, const char* label,
                     std::int32_t logicalAxis, std::int32_t action, const char* refLabel,
                     double actionTime, std::int32_t invert, double* listDuration);
// Resolves the node's startTime from its stored action against the list given. The reference is
// the newest node of the list, other than the node itself, bearing the node's reference label.
// A start off the raster ends the run, before 0 as after it.
void processNodeAction(GradientListNode* head, GradientListNode* node);
// Re-resolves every node, each after its reference (oldest first when every reference is older);
// a reference cycle ends the run.
void processListActions(GradientListNode* head);
// Sets (or adds to) the actionTime of the newest node bearing the label, re-resolves the list and
// stores the list's duration in *listDuration.
void setTimingOfNode(GradientListNode* head, const char* label, double time, double* listDuration);
void changeTimingOfNode(GradientListNode* head, const char* label, double difference,
                        double* listDuration);
// The invert flag of the newest node bearing the label; setPolarity stores it without a range test.
std::int32_t getPolarity(GradientListNode* head, const char* label);
void setPolarity(GradientListNode* head, const char* label, std::int32_t invert);
// The newest node whose label equals the given one byte for byte; null when none does.
GradientListNode* getNodeByLabel(GradientListNode* head, const char* label);
const GradientListNode* getNodeByLabel(const GradientListNode* head, const char* label);
// Frees every node (the records are not touched) and sets the head to null.
void initGradList(GradientListNode** head);

// ---- list instants and counts (an empty list gives 0 and null) ------------------------------

double getStartTimeOfList(const GradientListNode* head);  // the smallest start, markers included
double getEndTimeOfList(const GradientListNode* head);    // the largest node end
double getDurationOfList(const GradientListNode* head);   // end - start
std::int32_t getNumListElements(const GradientListNode* head);
std::int32_t countListNodes(const GradientListNode* head);
// The newest node's label (owned by the node); an empty list ends the run.
const std::string& getHeadNodeLabel(const GradientListNode* head);
// The oldest node.
GradientListNode* headOfList(GradientListNode* head);

// ---- node getters (s; a null node or record ends the run, but getMomentOfNode gives 0) ---------

std::int32_t getGradientTypeOfNode(const GradientListNode* node);
double getStartTimeOfNode(const GradientListNode* node);
// By the record's tag: 0 for markers and tags outside 1 to 7, else the record's duration.
double getDurationOfNode(const GradientListNode* node);
double getEndTimeOfNode(const GradientListNode* node);
// The record's m0 for tags 1 to 6 (G/cm*s); 0 for tag 0, tag 7, other tags and no record.
double getMomentOfNode(const GradientListNode* node);
// Slice-select nodes (tag 5) only: start + rfDelayFront, end - rfCenterBack, end - rfDelayBack.
double getStartTimeOfRFPulseOfNode(const GradientListNode* node);
double getCenterOfRFPulseOfNode(const GradientListNode* node);
double getEndTimeOfRFPulseOfNode(const GradientListNode* node);
// Readout nodes (tag 6) only: start + delayBeforeAcq, end - delayAfterAcq, start + timeToEcho.
double getStartTimeOfAcqOfNode(const GradientListNode* node);
double getEndTimeOfAcqOfNode(const GradientListNode* node);
double getCenterOfEchoOfNode(const GradientListNode* node);

// ---- prints (library output sink) ---------------------------------------------------------------

// The node's fields, then its start and end and, for slice select and readout, its RF or
// acquisition instants. A node without a reference shows an empty refLabel.
void displayNodeInfo(const GradientListNode* node);
// Each label on a line of its own, newest first.
void printListLabels(const GradientListNode* head);

// ---- timing queries ---------------------------------------------------------------------------

// Selects the events of a timing query: start actions (1 to 13) the first event, end actions
// (0, 14 to 24) the second. RF events need a slice-select node, acquisition and echo events a
// readout node.
enum TimingAction : std::int32_t {
    NO_END_EVENT = 0,       // end: none (only with a reserved start label)
    AT_GRADIENT_START = 1,  // start: the node start, returned at once as an absolute time
    AT_GRADIENT_END = 2,    // start: the node end, returned at once as an absolute time
    FROM_GRADIENT = 3,      // start interval: node start to node end
    FROM_GRADIENT_START = 4,
    FROM_GRADIENT_END = 5,
    FROM_RF = 6,  // start interval: RF start to RF end
    FROM_RF_CENTER = 7,
    FROM_RF_START = 8,
    FROM_RF_END = 9,
    FROM_ACQ = 10,  // start interval: acquisition start to end
    FROM_ECHO_CENTER = 11,
    FROM_ACQ_START = 12,
    FROM_ACQ_END = 13,
    TO_GRADIENT_START = 14,
    TO_GRADIENT_END = 15,
    TO_GRADIENT = 16,  // end interval: node start to node end
    TO_RF = 17,        // end interval: RF start to RF end
    TO_RF_CENTER = 18,
    TO_RF_START = 19,
    TO_RF_END = 20,
    TO_ACQ = 21,  // end interval: acquisition start to end
    TO_ECHO_CENTER = 22,
    TO_ACQ_START = 23,
    TO_ACQ_END = 24,
};

// The time from the start event to the end event, with *overlap set to 1 when they overlap
// (touching within 1e-9 counts), else 0. Two instants give end - start (signed); an instant and
// an interval, or two intervals, that do not overlap give the distance between their near edges;
// overlapping ones give the instant (or the end interval's beginning) relative to the beginning
// of the other interval. "START_OF_LIST" / "START_OF_KERNEL" as start label and "END_OF_LIST" /
// "END_OF_KERNEL" as end label stand for the list's start and end; that side's action is then
// not examined. A label names the newest node bearing it.
double getTiming(const GradientListNode* head, std::int32_t startAction, const char* startLabel,
                 std::int32_t endAction, const char* endLabel, std::int32_t* overlap);

// ---- front ends on the working list -----------------------------------------------------------
// Each forwards to the list operation above with the working list; every one but the four that
// select a list ends the run with "<front end>: no working list selected" while none is selected.

// Selects the list and empties it (its nodes are freed; the records are untouched).
void start_kernel(GradientListNode** list);
void start_grad_list(GradientListNode** list);
// Selects the list and continues it.
void activate_kernel(GradientListNode** list);
void activate_grad_list(GradientListNode** list);
void add_gradient(GradientHead* grad, const char* label, std::int32_t logicalAxis,
                  std::int32_t action, const char* refLabel, double actionTime,
                  std::int32_t invert);
// A node of duration 0 on MARKER_AXIS with invert 0.
void add_marker(const char* label, std::int32_t action, const char* refLabel, double actionTime);
void set_timing(const char* label, double time);
void change_timing(const char* label, double difference);
// The node's absolute start; the list's start for "START_OF_LIST" and "START_OF_KERNEL".
double get_time(const char* label);
double get_timing(std::int32_t startAction, const char* startLabel, std::int32_t endAction,
                  const char* endLabel);
double grad_list_duration();
double kernel_duration();
// The working list's newest label; an empty list ends the run.
const std::string& lastKernelLabel();

}  // namespace orv
