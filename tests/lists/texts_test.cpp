// Texts and values of the event lists that a change could break unseen: the print of a marker
// node and of a flow-compensation node, the list duty cycle's messages through its front ends
// and when a record's samples overrun the list, and repeated labels of any length.
#include <filesystem>
#include <string>
#include <vector>

#include "lists/duty.h"
#include "modules/dutycycle.h"
#include "output_fixture.h"

namespace orv::test {
namespace {

class ListTexts : public OutputTest {};

TEST_F(ListTexts, PrintOfAMarkerAndOfAFlowCompensationNode)
{
    FlowcompGradient fc;
    fc.type = TYPE_FLOWCOMP;
    fc.duration = 6e-4;
    List list;
    add(list, &fc, "fc", START_TIME, "", 4e-5);
    add(list, &marker, "m", BEHIND, "fc", 8e-6, MARKER_AXIS);
    output().clear();
    for (const char* label : {"m", "fc"}) displayNodeInfo(&node(list, label));
    expectGolden(std::filesystem::path(ORV_GOLDEN_DIR) / "node_info_marker_flowcomp.txt",
                 output().take());
}

// The front ends end the run with the messages of the calculation they hand the list to; a
// record whose samples reach past the list's end (more of them than its duration holds)
// overruns the summed waveform.
TEST_F(ListTexts, DutyCycleMessagesThroughTheFrontEndsAndOnOverrun)
{
    host::gmax = 4.0;
    GenericGradient flat = sampled("flat", std::vector<double>(100, 1.0));
    List list;
    start_kernel(&list.head);
    add_gradient(&flat, "flat", READ_AXIS, START_TIME, "", 0.0, 0);
    EXPECT_EQ(abortMessage([] { duty_cycle_of_list_snippet(-1e-3, 0.0); }),
              "dutyCycleOfGradListWithEulerMatrix: bad start time!");
    EXPECT_EQ(abortMessage([] { duty_cycle_of_list_snippet(0.2e-3, 0.3e-3); }),
              "dutyCycleOfGradListWithEulerMatrix: bad end time!");
    EXPECT_EQ(abortMessage([] { duty_cycle_of_list_snippet(0.2e-3, 0.2e-3); }), "(no abort)");

    GenericGradient overlong = sampled("long", std::vector<double>(20, 1.0));
    overlong.duration = 10 * kRes;
    add_gradient(&overlong, "long", PHASE_AXIS, START_TIME, "", 0.4e-3 - 10 * kRes, 0);
    EXPECT_EQ(abortMessage([] { duty_cycle_of_list(); }), "copy_to_gradient: copy will overrun!");
    double ms[3] = {0, 0, 0};
    EXPECT_EQ(abortMessage([&] { dutyCycleOfGradList(list.head, 4.0, ms); }),
              "copy_to_gradient: copy will overrun!");
}

// A repeated record under a label of any length is labelled with its repeat count appended,
// the label kept whole.
TEST_F(ListTexts, RepeatedLabelsOfAnyLength)
{
    const std::string label(300, 'q');
    GenericGradient g = generic(4e-4);
    List list;
    add(list, &g, label.c_str(), START_TIME);
    add(list, &g, label.c_str(), BEHIND_LAST, label.c_str());
    add(list, &g, label.c_str(), BEHIND_LAST, label.c_str());
    std::vector<std::string> labels;
    for (const GradientListNode* n = list.head; n; n = n->next) labels.push_back(n->label);
    EXPECT_EQ(labels, (std::vector<std::string>{label + "2", label + "1", label}));
    EXPECT_EQ(headOfList(list.head)->count, 2);
    EXPECT_EQ(&node(list, (label + "2").c_str()), list.head);
    EXPECT_DOUBLE_EQ(getDurationOfList(list.head), 3 * 4e-4);
}

}  // namespace
}  // namespace orv::test
