// The main window shown on the fake host with the program's bindings, switched to the patch page: events
// reach the routines as a user's clicks and the timer's ticks would.
#pragma once

#include <gtest/gtest.h>

#include "host/fake/fake_host.h"
#include "window/bindings.h"
#include "window/definition.h"

namespace xl::test {

struct PatchPage : ::testing::Test {
    fake::FakeHost fake;
    ProgramState state;
    BoundEvents events{fake.host(), state};

    void SetUp() override {
        ASSERT_TRUE(fake.window().showStartWindow(kWindowDefinition, events));
        fake.selectPage(page::kPatches);
    }
    void TearDown() override { fake.joinWorkers(); }

    fake::ControlState list() const { return fake.control(ctl::列表框_漏洞显示); }
    std::string status() const { return fake.control(ctl::标签_状态).caption; }
    std::string scanCaption() const { return fake.control(ctl::按钮_检测漏洞).caption; }
    bool scanDisabled() const { return fake.control(ctl::按钮_检测漏洞).disabled; }
    std::vector<int> checks() const {
        std::vector<int> out;
        for (const fake::ReportRow& r : list().rows) out.push_back(r.check);
        return out;
    }
    // Rows as a user would find them, with the given check states.
    void setRows(const std::vector<int>& states) {
        fake.controls().reportDeleteAllRows(ctl::列表框_漏洞显示);
        for (int s : states) {
            int row = fake.controls().reportInsertRow(ctl::列表框_漏洞显示, "row");
            fake.controls().reportSetCheckState(ctl::列表框_漏洞显示, row, s);
        }
    }
    void tick() { fake.advance(200); }
};

}  // namespace xl::test
