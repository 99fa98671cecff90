// Opening the configuration window over a settings file of 10,000 rules of
// distinct programs, beside the least work that shows the same: the window
// opened over a file without rules, then the same rules parsed into the
// engine and appended to the rule list as rows in one update bracket.
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/common/alternating.h"
#include "bench/configurator/WindowBench.h"
#include "components/treelist/cxTL.h"
#include "platform/hostlib/visual/timer.h"

namespace cfg = quelvo::configurator;
using namespace hostlib;

namespace {

constexpr int kRules = 10000;

std::string RuleStrings()
{
    const char* const texts[] = {"Ignore", "Force Low", "Force High", "Force Kill"};
    std::string text;
    for (int i = 0; i < kRules; ++i) {
        if (i > 0) text += '|';
        text += "program" + std::to_string(i) + ".exe?" + texts[i % 4];
    }
    return text;
}

void WriteSettings(const std::string& folder, const std::string& rules)
{
    std::ofstream(folder + "/Quelvo.ini", std::ios::trunc) << "[Rules]\nRuleStrings=" << rules << "\n";
}

// Opened and shown, as a user sees it, then closed without saving.
TMainForm* OpenWindow()
{
    TMainForm* form = Application->CreateForm<TMainForm>();
    form->TimerUpdateProcesses->SetEnabled(false);
    form->Show();
    Application->ProcessMessages();
    return form;
}

}  // namespace

int main(int argc, char** argv)
{
    quelvo::bench::WindowBench bench;
    const std::string& folder = bench.folder;
    const std::string rules = RuleStrings();

    TMainForm* form = nullptr;
    const auto close = [&] {
        if (form) form->Free();
        form = nullptr;
    };
    const quelvo::bench::Side subject{"open over 10,000 rules", [&] { form = OpenWindow(); },
                                      [&] {
                                          close();
                                          WriteSettings(folder, rules);
                                      }};
    const quelvo::bench::Side reference{"open without rules, then append rows",
                                        [&] {
                                            form = OpenWindow();
                                            ProcessWatcher& engine = cfg::Watcher();
                                            engine.ParseRuleStrings(rules);
                                            TcxTreeList* list = form->cxTreeListRules;
                                            list->BeginUpdate();
                                            for (const auto& rule : engine.Rules()) {
                                                TcxTreeListNode* row = list->AddChild(nullptr);
                                                row->SetData(rule.get());
                                                row->AssignValues({Variant(rule->Name),
                                                                   Variant(ProcessWatcher::RuleText(rule.get()))});
                                            }
                                            list->EndUpdate();
                                            Application->ProcessMessages();
                                        },
                                        [&] {
                                            close();
                                            WriteSettings(folder, "");
                                        }};
    // Both sides show every rule.
    for (const quelvo::bench::Side* side : {&subject, &reference}) {
        side->prepare();
        side->call();
        if (form->cxTreeListRules->Count() != kRules) {
            std::fprintf(stderr, "%s shows %d rows\n", side->name.c_str(), form->cxTreeListRules->Count());
            return 1;
        }
    }
    // Timed by the thread's processor time: neither side sleeps, and a busy
    // machine's waits for a processor would otherwise swamp both.
    quelvo::bench::RunPairs(argc, argv, {{"opening the window over 10,000 rules", subject, reference, 0,
                                          quelvo::bench::Timing::ThreadProcessor}});
    close();
    return 0;
}
