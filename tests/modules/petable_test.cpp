// General phase-encode order tables: the orders "petype" asks for (file, table t1 and the name
// handed back), loading a named table in each build, and the table writer's lines, numbers and
// refused names.
#include <algorithm>
#include <functional>
#include <set>

#include "base/state.h"
#include "epi_fixture.h"

namespace orv::test {
namespace {

class PeOrderTest : public EpiTest {
protected:
    // A parameter set with petype, nv and petable as given; the result of set_pe_order.
    int order(double petype, double nv, const std::string& petable = "",
              Build build = Build::Acquisition)
    {
        restart();
        install({});
        host::setParameter("petype", petype);
        host::setParameter("nv", nv);
        host::setTextParameter("petable", petable);
        host::beginElement(1);
        host::clearLog();
        BuildScope scope(build);
        return set_pe_order();
    }
    static std::vector<std::string> logged()
    {
        std::vector<std::string> calls;
        for (const auto& e : host::callLog()) calls.push_back(e.text);
        return calls;
    }
    std::vector<std::string> tablib() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(user() / "tablib"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::vector<std::string> putstring(const std::string& value)
{
    return {"exists('petable','parameter'):$ex\n",
            "if ($ex > 0) then petable='" + value + "' endif\n",
            "exists('petable','parameter','processed'):$ex\n",
            "if ($ex > 0) then setvalue('petable','" + value + "','processed') endif\n"};
}

TEST_F(PeOrderTest, BuiltOrdersFromTheCentreAndFromTheEdge)
{
    const struct {
        double petype, nv;
        const char* name;
        std::vector<long> values;
    } rows[] = {
        {2, 5, "centertomax", {0, -1, 1, -2, 2}},
        {3, 5, "maxtocenter", {2, -2, 1, -1, 0}},
        {2, 7.9, "centertomax", {0, -1, 1, -2, 2, -3, 3}},
        {3, 1, "maxtocenter", {0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.nv));
        EXPECT_EQ(order(r.petype, r.nv), 1);
        std::string line = "t1= ";
        for (long v : r.values) line += std::to_string(v) + " ";
        EXPECT_EQ(readFile(tableFile(r.name)), line + "\n");
        std::vector<std::string> expected;
        std::string array;
        for (std::size_t i = 0; i < r.values.size(); ++i)
            array += (i ? ", " : "") + std::to_string(r.values[i]);
        expected.push_back("settable(101, " + std::to_string(r.values.size()) + ", [" + array +
                           "])");
        for (const std::string& cmd : putstring(r.name)) expected.push_back(cmd);
        EXPECT_EQ(logged(), expected);
        EXPECT_EQ(host::petable, r.name);
    }
}

TEST_F(PeOrderTest, NamedTableIsLoadedInEachBuildAndNothingIsWritten)
{
    EXPECT_EQ(order(1, 64, "n"), 0);
    EXPECT_TRUE(logged().empty());
    EXPECT_EQ(order(1, 64, "N"), 0);
    EXPECT_EQ(order(1, 64, ""), 0);
    EXPECT_TRUE(logged().empty());

    EXPECT_EQ(order(1, 64, "mytable"), 1);
    EXPECT_EQ(logged(), std::vector<std::string>{"loadtable(\"mytable\")"});
    EXPECT_TRUE(tablib().empty());
    for (Build b : {Build::Display, Build::Timing}) {
        EXPECT_EQ(order(1, 64, "mytable", b), 1);
        EXPECT_EQ(logged(), std::vector<std::string>{"zev_loadtable(\"mytable\")"});
    }
    // A name the host would read from outside tablib is not handed to it.
    for (const char* name : {"../table", "sub/table", "my table", "t\x1b[2J"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(abortMessage([&] { order(1, 64, name); }),
                  "ERROR epi: table name '" + host::printable(name) +
                      "' must not contain '/', '..', a blank or a control byte\n");
        EXPECT_EQ(hostCalls("loadtable").size(), 0u);
    }
}

TEST_F(PeOrderTest, OtherTypesEmptyThePetable)
{
    for (double petype : {0.0, 4.0, -2.0, 1.9 - 2.0}) {
        SCOPED_TRACE(petype);
        EXPECT_EQ(order(petype, 64, "old"), 0);
        EXPECT_EQ(logged(), putstring(""));
        EXPECT_TRUE(tablib().empty());
    }
}

// Below one line there is no order to build: the run ends before anything is written.
TEST_F(PeOrderTest, NoLinesEndTheRun)
{
    for (double nv : {0.0, 0.5, -3.0}) {
        SCOPED_TRACE(nv);
        EXPECT_EQ(abortMessage([&] { order(2, nv); }),
                  sformat("ERROR epi: nv must be at least 1 (nv = %g)\n", nv));
        EXPECT_TRUE(tablib().empty());
    }
}

// The table is sized from nv: held to the lines the hardware plays (host::maxLines) before it is
// allocated, for either built order; at the bound it is built whole.
TEST_F(PeOrderTest, LinesAboveTheBoundEndTheRunBeforeTheTableIsBuilt)
{
    for (double petype : {2.0, 3.0}) {
        for (double nv : {host::maxLines + 1, 4096.5, 1048576.0}) {
            SCOPED_TRACE(sformat("petype %g, nv %g", petype, nv));
            EXPECT_EQ(abortMessage([&] { order(petype, nv); }),
                      sformat("ERROR epi: nv %s is above 4096, the most this system plays\n",
                              asGiven(nv).c_str()));
            EXPECT_TRUE(tablib().empty());
            EXPECT_TRUE(hostCalls("settable").empty());
        }
        SCOPED_TRACE(sformat("petype %g at the bound", petype));
        ASSERT_EQ(order(petype, host::maxLines), 1);
        const std::string line = readFile(tableFile(petype == 2 ? "centertomax" : "maxtocenter"));
        // 4096 values, each followed by a blank: the centre's 0 first or last.
        EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 4096 + 1);
        EXPECT_EQ(line.rfind(petype == 2 ? "t1= 0 -1 1 " : "t1= -2048 2047 ", 0), 0u);
        EXPECT_TRUE(line.ends_with(petype == 2 ? " 2047 -2048 \n" : " 1 -1 0 \n"));
    }
}

TEST_F(PeOrderTest, WriterLinesAndTableNumbers)
{
    install({});
    const std::int32_t a[] = {3, -1}, b[] = {7};
    const TabTable tables[] = {{1, a}, {60, b}, {2, {}}};
    write_tab_file("two", tables);
    EXPECT_EQ(readFile(tableFile("two")), "t1= 3 -1 \nt60= 7 \nt2= \n");
    write_tab_file("none", {});
    EXPECT_EQ(readFile(tableFile("none")), "");
    EXPECT_EQ(tablib(), (std::vector<std::string>{"none", "two"}));

    for (std::int32_t number : {0, 61}) {
        SCOPED_TRACE(number);
        const TabTable bad[] = {{1, a}, {number, b}};
        EXPECT_EQ(abortMessage([&] { write_tab_file("two", bad); }),
                  "write_tab_file: invalid table number = " + std::to_string(number));
        // The previous file stands whole; no partial one is left beside it.
        EXPECT_EQ(readFile(tableFile("two")), "t1= 3 -1 \nt60= 7 \nt2= \n");
        EXPECT_EQ(tablib(), (std::vector<std::string>{"none", "two"}));
    }
}

TEST_F(PeOrderTest, WriterRefusesNamesThatLeaveTablib)
{
    install({});
    const std::int32_t a[] = {1};
    const TabTable tables[] = {{1, a}};
    for (const char* name : {"../escape", "sub/table", "..", "", "a b", "t\nx", "del\x7f"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(abortMessage([&] { write_tab_file(name, tables); }),
                  "ERROR epi: table name '" + host::printable(name) +
                      "' must not contain '/', '..', a blank or a control byte\n");
    }
    EXPECT_TRUE(tablib().empty());
    EXPECT_FALSE(std::filesystem::exists(user() / "escape"));

    // A tablib that cannot take the file: the name is in the message, not the path.
    std::filesystem::remove_all(user() / "tablib");
    EXPECT_EQ(abortMessage([&] { write_tab_file("t", tables); }),
              "write_tab_file: error opening filet\n");
}

}  // namespace
}  // namespace orv::test
