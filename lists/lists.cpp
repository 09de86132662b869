// Event lists: adding and placing nodes, re-resolving and re-timing a list, polarity, look-up and
// freeing; the folder's state and its reset.
#include "lists/lists.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

#include "base/state.h"
#include "base/text.h"
#include "host/host.h"
#include "lists/accessors.h"
#include "lists/internal.h"

namespace orv {

constinit GradientHead marker{};
constinit GradientListNode** workingList = nullptr;
constinit std::int32_t gradEventsOverlap = 0;

namespace {

enum class Visit : unsigned char { No, Open, Done };

// Re-resolution's scratch arrays: the nodes oldest first, how far each is resolved, and the
// chain of references being followed. Kept from call to call (their capacity only grows), so
// re-timing a list of a size already seen allocates nothing.
struct Scratch {
    std::vector<GradientListNode*> nodes;
    std::vector<Visit> state;
    std::vector<long> chain;
};
constinit Scratch scratch;

constexpr const char* kReservedLabels[] = {kStartOfList, kEndOfList, kStartOfKernel, kEndOfKernel};

double nodeDuration(const GradientListNode* node)
{
    return getDuration(node->grad);
}

// The newest node bearing the label, the node `self` left out.
GradientListNode* newestOther(GradientListNode* head, const std::string& label,
                              const GradientListNode* self)
{
    for (GradientListNode* n = head; n; n = n->next)
        if (n != self && n->label == label) return n;
    return nullptr;
}

void debugPrint(const GradientListNode* node)
{
    if (orvEventDebug == 1) displayNodeInfo(node);
}

}  // namespace

namespace lists {

void listAbort(const char* operation, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string text = vsformat(format, ap);
    va_end(ap);
    host::abort_message("%s: %s", operation, text.c_str());
}

}  // namespace lists

using lists::listAbort;

void resetListsState()
{
    marker = GradientHead{};
    workingList = nullptr;
    gradEventsOverlap = 0;
    scratch = Scratch{};
}

namespace {

template <class Node>
Node* newestBearing(Node* head, const char* label)
{
    const char* wanted = lists::text(label);
    for (Node* n = head; n; n = n->next)
        if (n->label == wanted) return n;
    return nullptr;
}

}  // namespace

GradientListNode* getNodeByLabel(GradientListNode* head, const char* label)
{
    return newestBearing(head, label);
}

const GradientListNode* getNodeByLabel(const GradientListNode* head, const char* label)
{
    return newestBearing(head, label);
}

namespace {

// A label equal to a reserved one (whole text, in the order they are listed) is refused.
void refuseReservedLabel(const char* label)
{
    for (const char* reserved : kReservedLabels)
        if (std::strcmp(label, reserved) == 0)
            listAbort("addToGradList", "%s is a reserved label", reserved);
}

// The checks of a new node that need no look-up, in their order, ending with the record and its
// duration (returned).
double checkNewNode(GradientListNode* head, GradientHead* grad, const char* label,
                    std::int32_t logicalAxis, std::int32_t action)
{
    if (!label || !*label) listAbort("addToGradList", "label is undefined or empty");
    refuseReservedLabel(label);
    if (action < START_TIME || action > SAME_END) listAbort("addToGradList", "action is not known");
    if (logicalAxis < MARKER_AXIS || logicalAxis > SLICE2_AXIS)
        listAbort("addToGradList", "logical axis badly defined: %d", logicalAxis);
    if (action != START_TIME && !head)
        listAbort("addToGradList", "first gradient action must be START_TIME");
    if (!grad) listAbort("addToGradList", "gradient record is undefined");
    const double duration = getDuration(grad);
    // Markers (tag 0) and unknown tags have no duration to check.
    const bool tagged = grad->type >= TYPE_GENERIC && grad->type <= TYPE_FLOWCOMP;
    if (tagged && !lists::onListRaster(duration))
        listAbort("addToGradList", "gradient duration is incorrectly granulated %d %g",
                  countListNodes(head) + 1, duration);
    return duration;
}

// The reference label the node keeps and the action it stores. BEHIND_LAST becomes
// BEHIND behind the newest repeat of its reference, or else behind the newest node of the list.
void resolveReference(GradientListNode* head, GradientListNode& node, std::int32_t action,
                      const char* refLabel)
{
    node.action = action == BEHIND_LAST ? BEHIND : action;
    if (refLabel && *refLabel) {
        const GradientListNode* found = getNodeByLabel(head, refLabel);
        if (action == BEHIND_LAST)
            node.refLabel = found && found->count > 0 ? found->label + std::to_string(found->count)
                                                      : head->label;
        else if (found)
            node.refLabel = refLabel;
        else
            listAbort("addToGradList", "reference label %s is does not exist in kernel", refLabel);
        return;
    }
    if (action == BEHIND_LAST)
        node.refLabel = head->label;
    else if (action != START_TIME)
        listAbort("addToGradList", "action requires a reference label");
}

// A repeated addition of the same record under a label is labelled label + its repeat
// count. Returns the node whose count the addition raises (null for none); the count itself is
// raised only once the node is accepted. A generated label that a node already bears is refused:
// look-ups would find that node instead.
GradientListNode* labelForRepeats(GradientListNode* head, GradientListNode& node, const char* label,
                                  std::int32_t& newCount)
{
    GradientListNode* first = getNodeByLabel(head, label);
    if (!first || first->grad != node.grad) {
        node.label = label;
        return nullptr;
    }
    newCount = first->count + 1;
    node.label = label + std::to_string(newCount);
    if (getNodeByLabel(head, node.label.c_str()))
        listAbort("addToGradList", "label %s already exists", node.label.c_str());
    return first;
}

}  // namespace

double addToGradList(GradientListNode** head, GradientHead* grad, const char* label,
                     std::int32_t logicalAxis, std::int32_t action, const char* refLabel,
                     double actionTime, std::int32_t invert, double* listDuration)
{
    // Owned here until it is pushed, so a refused node is freed on the way out.
    auto node = std::make_unique<GradientListNode>();
    const double duration = checkNewNode(*head, grad, label, logicalAxis, action);
    node->grad = grad;
    resolveReference(*head, *node, action, refLabel);
    std::int32_t newCount = 0;
    GradientListNode* counted = labelForRepeats(*head, *node, label, newCount);
    node->actionTime = actionTime;
    node->logicalAxis = logicalAxis;
    node->count = 0;
    node->invert = invert;
    // Against the list without the new node: a node refers to older nodes only.
    processNodeAction(*head, node.get());
    if (counted) counted->count = newCount;
    node->next = *head;
    *head = node.release();
    if (listDuration) *listDuration = getDurationOfList(*head);
    debugPrint(*head);
    return duration;
}

void processNodeAction(GradientListNode* head, GradientListNode* node)
{
    double start = node->actionTime;
    if (node->action != START_TIME) {
        const GradientListNode* ref = newestOther(head, node->refLabel, node);
        if (!ref)
            listAbort("processNodeAction", "no gradient found with referencelabel %s",
                      node->refLabel.c_str());
        const double refStart = ref->startTime, refDuration = nodeDuration(ref);
        const double own = nodeDuration(node), t = node->actionTime;
        switch (node->action) {
        case BEFORE: start = refStart - own - t; break;
        case BEHIND: start = refStart + refDuration + t; break;
        case SAME_START: start = refStart + t; break;
        case SAME_END: start = refStart + refDuration - own + t; break;
        default: listAbort("processNodeAction", "bad action");
        }
    }
    // Stored before the check: the message shows what the action gave.
    node->startTime = start;
    if (!lists::startOnListRaster(start))
        listAbort("processNodeAction", "\"%s\" gradient startTime %f is incorrectly granulated",
                  node->label.c_str(), start);
}

namespace {

// The scratch index of the node that re-resolution places `index` against: the newest node
// other than itself bearing its reference label; -1 for START_TIME nodes and missing references
// (processNodeAction refuses the latter with its own message).
long referenceIndex(long index)
{
    const std::vector<GradientListNode*>& nodes = scratch.nodes;
    const GradientListNode* node = nodes[index];
    if (node->action == START_TIME) return -1;
    for (long k = static_cast<long>(nodes.size()) - 1; k >= 0; --k)
        if (k != index && nodes[k]->label == node->refLabel) return k;
    return -1;
}

// Resolves the node at `index` after its reference chain, followed with an explicit stack so
// that a long chain of newer references cannot exhaust the call stack.
void resolveAfterReferences(GradientListNode* head, long index)
{
    std::vector<Visit>& state = scratch.state;
    std::vector<long>& chain = scratch.chain;
    chain.assign(1, index);
    while (!chain.empty()) {
        const long k = chain.back();
        state[k] = Visit::Open;
        const long r = referenceIndex(k);
        if (r >= 0 && state[r] == Visit::Open)
            listAbort("processListActions", "reference cycle at label %s",
                      scratch.nodes[k]->label.c_str());
        if (r >= 0 && state[r] == Visit::No) {
            chain.push_back(r);
            continue;
        }
        processNodeAction(head, scratch.nodes[k]);
        state[k] = Visit::Done;
        chain.pop_back();
    }
}

}  // namespace

void processListActions(GradientListNode* head)
{
    if (!head) return;
    std::vector<GradientListNode*>& nodes = scratch.nodes;
    nodes.clear();
    for (GradientListNode* n = head; n; n = n->next) nodes.push_back(n);
    std::reverse(nodes.begin(), nodes.end());
    scratch.state.assign(nodes.size(), Visit::No);
    for (long i = 0; i < static_cast<long>(nodes.size()); ++i)
        if (scratch.state[i] == Visit::No) resolveAfterReferences(head, i);
}

namespace {

GradientListNode* requireLabel(GradientListNode* head, const char* label, const char* operation)
{
    GradientListNode* node = getNodeByLabel(head, label);
    if (!node) listAbort(operation, "label is not known");
    return node;
}

void retime(GradientListNode* head, GradientListNode* node, double* listDuration)
{
    processListActions(head);
    if (listDuration) *listDuration = getDurationOfList(head);
    debugPrint(node);
}

}  // namespace

void setTimingOfNode(GradientListNode* head, const char* label, double time, double* listDuration)
{
    GradientListNode* node = requireLabel(head, label, "setTimingOfNode");
    node->actionTime = time;
    retime(head, node, listDuration);
}

void changeTimingOfNode(GradientListNode* head, const char* label, double difference,
                        double* listDuration)
{
    GradientListNode* node = requireLabel(head, label, "changeTimingOfNode");
    node->actionTime += difference;
    retime(head, node, listDuration);
}

std::int32_t getPolarity(GradientListNode* head, const char* label)
{
    return requireLabel(head, label, "getPolarity")->invert;
}

void setPolarity(GradientListNode* head, const char* label, std::int32_t invert)
{
    GradientListNode* node = requireLabel(head, label, "setPolarity");
    node->invert = invert;
    debugPrint(node);
}

void initGradList(GradientListNode** head)
{
    if (!head) return;
    for (GradientListNode* n = *head; n;) {
        GradientListNode* older = n->next;
        n->grad = nullptr;
        delete n;
        n = older;
    }
    *head = nullptr;
}

}  // namespace orv
