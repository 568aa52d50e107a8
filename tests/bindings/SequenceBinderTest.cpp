// The standard-sequence binder on a test list of records and a test double-ended queue of object
// pointers, and the list-iterator binder over the framework's list iterators: every member, the
// checks of positions and ranges, and the refusals of the engine.

#include "tests/bindings/BindingRig.h"

#include "framework/core/GenericIterator.h"
#include "script/sbind/ListIterators.h"
#include "script/sbind/Sequences.h"

#include <gtest/gtest-spi.h>

#include <sys/resource.h>

#include <deque>
#include <list>
#include <string>
#include <vector>

namespace wz::test {
namespace {

// A record without comparison, like the renderer's display mode.
struct Res {
  // Zero and false defaults are visible to scripts: T.ResList(3).front() reads back as "00false",
  // and growing the list 1,2 with resize(5) gives 1,2,0,0,0.
  unsigned Width = 0;
  unsigned Height = 0;
  bool Bpp32 = false;
};
using ResList = std::list<Res>;

// The queue stores pointers to these, so a row that inserts the same node three times gets three
// equal pointers and not three nodes. The explicit constructor stops C++ code from turning an int
// into a Node by accident; scripts can still convert one, through the bound Ctor<int>.
struct Node {
  explicit Node(int id) : id(id) {}
  // Ids prints this value, so a row can tell which node a queue position points to.
  int id;
};
using NodeDeque = std::deque<Node*>;

using ResIterator = wz::misc::CGenericIterator<ResList>;
using ConstResIterator = wz::misc::CConstGenericIterator<ResList>;

// Scripts reach this list through a const reference, so rows can check that writes to it are
// refused. It is a global because that reference must stay valid after ConstList returns.
ResList g_ConstList;
// Holds one real pointer and one null, so the const rows cover both a node and nil. It does not
// own what it points to.
NodeDeque g_ConstDeque;
// Static storage keeps the pointer in g_ConstDeque valid for every test, whatever Lua collects.
// Its id 7 is the "7" in the expected text "7,nil".
Node g_Node(7);
// The list under the framework iterators. Items and ConstItems both walk this one object, so a
// write through one kind of iterator shows through the other, and PopItem can take an element away
// from under an iterator a script still holds.
ResList g_Items;

// Gives the binder a function to take the address of, because Res declares no constructor with
// three arguments.
Res MakeRes(unsigned width, unsigned height, bool bpp32) { return Res{width, height, bpp32}; }
// These helpers differ only in their number of arguments and are all bound as T.list. They fill
// Width alone, since that is the field Widths prints.
ResList MakeList1(unsigned a) { return {Res{a, 0, false}}; }
ResList MakeList2(unsigned a, unsigned b) { return {Res{a, 0, false}, Res{b, 0, false}}; }
ResList MakeList3(unsigned a, unsigned b, unsigned c) { return {Res{a, 0, false}, Res{b, 0, false}, Res{c, 0, false}}; }
// Texts for the rows (plain Lua strings, valid until the next call).
const char* Widths(const ResList& list) {
  // The buffer is static so that the returned pointer outlives the call. A row such as T.widths(a)
  // .. '/' .. T.widths(b) works because the first text is already a Lua string when the second
  // call clears the buffer.
  static std::string text;
  text.clear();
  // The comma depends on whether any text exists yet, so none leads or trails: widths 1 and 2 give
  // "1", then "1,2". An empty list gives an empty string.
  for (const Res& r : list) text += (text.empty() ? "" : ",") + std::to_string(r.Width);
  return text.c_str();
}
// Takes a list by const reference, which is just the kind of parameter a number could be converted
// for. The row T.list_size(3) expects a refusal there, while T.list_size(T.ResList(3)) gives 3.
unsigned ListSize(const ResList& list) { return static_cast<unsigned>(list.size()); }
// Returns a reference to const and not a copy: a copy would be a separate list that scripts could
// change, and the rows about const refusals would then check nothing.
const ResList& ConstList() { return g_ConstList; }
const char* Ids(const NodeDeque& deque) {
  static std::string text;
  text.clear();
  // A null pointer is legal in the queue and must not be read through, so it prints as the word
  // nil; g_ConstDeque comes out as "7,nil".
  for (const Node* n : deque) text += (text.empty() ? "" : ",") + (n ? std::to_string(n->id) : std::string("nil"));
  return text.c_str();
}
const NodeDeque& ConstDeque() { return g_ConstDeque; }
// The iterator refers to g_Items itself, so after T.items().Get().Width = 9 a new T.const_items()
// reads 9 at the front.
ResIterator Items() { return ResIterator(g_Items); }
ConstResIterator ConstItems() { return ConstResIterator(g_Items); }
// A default-made iterator belongs to no list. The rows expect IsEnd to be true for it and Get to
// be refused, so a loop guarded by IsEnd simply does not run.
ResIterator NoItems() { return ResIterator(); }
// Removes the first element while iterators may stand on it. One still at the front is then
// refused with "not in its list", but one already moved to the second element goes on reading 2.
// The list must not be empty, since pop_front of an empty std::list is undefined; the rows that
// call this reset the list first.
void PopItem() { g_Items.pop_front(); }
// All rows run within one SetUp, so a row that pops or rewrites an item leaves the change for
// those after it. Rows that depend on the contents 1,2,3 call this first.
void ResetItems() { g_Items = MakeList3(1, 2, 3); }

// Builds the script namespace T afresh for each test and refills the globals behind it. The rows,
// the argument sweep, the count cases and the name check all work on this same set of bindings, so
// a member added here is subject to the name check as well.
class SequenceBinder : public BindingRig {
 protected:
  void SetUp() override {
    // The base goes first, because this method ends by registering into the lua object that the
    // base provides.
    BindingRig::SetUp();
    // The globals outlive the fixture object. Refilling them here keeps one test's changes from
    // reaching the next test in the same process.
    g_ConstList = MakeList2(7, 8);
    g_ConstDeque = {&g_Node, nullptr};
    g_Items = MakeList3(1, 2, 3);
    // The namespace is filled completely before the single Register call at the end, so scripts
    // find all of T in place at once.
    auto* t = sbind::CreateNamespace("T");
    // The class is kept by reference because the constructor is attached in a separate step, when
    // the class is handed to FactoryCtor.
    auto& res = sbind::Class<Res>("Res")
                    .Member("Width", &Res::Width)
                    .Member("Height", &Res::Height)
                    .Member("Bpp32", &Res::Bpp32);
    // T.Res(1, 2, true) runs MakeRes, so the script's arguments land in Width, Height and Bpp32 in
    // that order.
    t->AddClass(sbind::FactoryCtor<&MakeRes>(res));
    // A node converts implicitly from a number; the containers refuse such a temporary.
    t->AddClass(sbind::Class<Node>("Node").Ctor<int>().Member("id", &Node::id));
    // A sequence is merged because it brings its iterator classes along, which the rows reach as
    // T.ResList.iterator and its const and reverse kinds. List iterators keep their element when
    // the list changes around them: after reverse() turns 1,2,3 into 3,2,1, an iterator taken from
    // begin() still reads 1.
    t->Merge(sbind::SequenceClasses<ResList>(sbind::AddListMembers(sbind::DeclareSTLContainer<ResList>("ResList"))));
    // The queue has its own member set: checked access with at, plus iterators that add, subtract
    // and compare by order. Positions run from 0 to size - 1, so at(3) on three elements is
    // refused, as is at(-1).
    t->Merge(
        sbind::SequenceClasses<NodeDeque>(sbind::AddDequeMembers(sbind::DeclareSTLContainer<NodeDeque>("NodeDeque"))));
    // The framework iterators are bound as two separate classes, because Get on the const one must
    // give a const record. Writing Width through T.const_items().Get() is refused, while the same
    // write through T.items().Get() reaches the list.
    t->AddClass(sbind::ListIteratorClass<ResIterator>("ResIteratorT"));
    t->AddClass(sbind::ListIteratorClass<ConstResIterator>("ConstResIteratorT"));
    // Three functions share the name list and the engine picks by the number of arguments, so
    // T.list(1, 2) reaches MakeList2. Registering them under one name is itself part of what the
    // first row checks.
    t->AddFunction(sbind::NewFunctionClass("list", &MakeList1))
        ->AddFunction(sbind::NewFunctionClass("list", &MakeList2))
        ->AddFunction(sbind::NewFunctionClass("list", &MakeList3))
        ->AddFunction(sbind::NewFunctionClass("widths", &Widths))
        ->AddFunction(sbind::NewFunctionClass("list_size", &ListSize))
        ->AddFunction(sbind::NewFunctionClass("const_list", &ConstList))
        ->AddFunction(sbind::NewFunctionClass("ids", &Ids))
        ->AddFunction(sbind::NewFunctionClass("const_deque", &ConstDeque))
        ->AddFunction(sbind::NewFunctionClass("items", &Items))
        ->AddFunction(sbind::NewFunctionClass("const_items", &ConstItems))
        ->AddFunction(sbind::NewFunctionClass("no_items", &NoItems))
        ->AddFunction(sbind::NewFunctionClass("pop_item", &PopItem))
        ->AddFunction(sbind::NewFunctionClass("reset_items", &ResetItems));
    lua->Register(t);
  }
};

// Each group names a bound class or the namespace, and each row gives a script, the expected text
// and, for refusals, part of the expected report. A script that stops at a refused call never
// reaches a return, so such rows first set the global O to a value or a function giving the state
// to compare. That is how they show that a refused erase left the list at 1,2.
std::vector<BindingGroup> Rows() {
  // Several results are joined into one text without separators. The first row joins "1", "1,2"
  // and "1,2,3" into "11,21,2,3". Res has no == or <, and two rows fix what follows from that:
  // merging 2,0 into 3,1 just appends, giving 3,1,2,0, and remove(l.front()) removes nothing.
  return {
      {"T",
       {
           {"return T.widths(T.list(1)) .. T.widths(T.list(1, 2)) .. T.widths(T.list(1, 2, 3))", "11,21,2,3"},
           {"return T.list_size(T.ResList(3))", "3"},
           // A number is no list: the count constructor is explicit.
           {"return T.list_size(3)", "nil", "Can't match function to call T.list_size"},
           {"return T.widths(T.const_list()) .. T.ids(T.const_deque())", "7,87,nil"},
           {"T.reset_items() local it = T.items() return tostring(it.IsEnd()) .. tostring(T.no_items().IsEnd())", "falsetrue"},
           {"T.reset_items() local it = T.const_items() it.Next() T.pop_item() return it.Get().Width", "2"},
       }},
      {"T.Res", {{"local r = T.Res(1, 2, true) return r.Width .. r.Height .. tostring(r.Bpp32)", "12true"}}},
      {"T.Node", {{"return T.Node(4).id", "4"}}},
      {"T.ResList",
       {
           {"local l = T.ResList() return tostring(l.begin() == l._end()) .. tostring(l.rbegin() == l.rend()) .. "
            "tostring(l.empty()) .. l.size()",
            "truetruetrue0"},
           {"local r = T.ResList(3).front() return r.Width .. r.Height .. tostring(r.Bpp32)", "00false"},
           {"local l = T.ResList(2, T.Res(4, 5, true)) return l.back().Height .. l.size()", "52"},
           {"return T.ResList(T.list(1, 2)).size()", "2"},
           {"local l = T.list(1, 2) l.clear() return tostring(l.empty()) .. l.size()", "true0"},
           {"local l = T.list(1, 2, 3) local i = l.erase(l.begin()) return i.value.Width .. '/' .. T.widths(l)",
            "2/2,3"},
           {"local l = T.list(1, 2, 3) local i = l.begin() i.inc() i.inc() return l.erase(i) == l._end()", "true"},
           {"local l = T.list(1, 2, 3) local i = l.begin() i.inc() return l.erase(l.begin(), i).value.Width .. "
            "T.widths(l)",
            "22,3"},
           {"local l = T.list(1, 2, 3) l.insert(l._end(), l.rbegin(), l.rend()) return T.widths(l)", "1,2,3,3,2,1"},
           {"local l = T.list(1, 2, 3) l.insert(l._end(), l.begin(), l._end()) return T.widths(l)", "1,2,3,1,2,3"},
           {"local l = T.list(1) l.insert(l.begin(), T.const_list().begin(), T.const_list()._end()) return T.widths(l)",
            "7,8,1"},
           {"local l = T.list(1) l.insert(l.begin(), T.const_list().rbegin(), T.const_list().rend()) return "
            "T.widths(l)",
            "8,7,1"},
           {"local l = T.list(1, 2) return l.rbegin().value.Width .. tostring(l.rend() == l.rend())", "2true"},
           {"local a, b = T.list(1), T.list(2, 3) a.swap(b) return T.widths(a) .. '/' .. T.widths(b)", "2,3/1"},
           {"local l = T.list(1, 2, 3) local i = l.begin() i.inc() l.assign(2, T.Res(5, 0, false)) return "
            "T.widths(l) .. '/' .. i.value.Width",
            "5,5/5"},
           {"local l, m = T.list(1), T.list(4, 5) l.assign(m.begin(), m._end()) return T.widths(l)", "4,5"},
           {"local l = T.list(1) l.assign(T.const_list().begin(), T.const_list()._end()) return T.widths(l)", "7,8"},
           {"local l, m = T.list(1), T.list(4, 5) l.assign(m.rbegin(), m.rend()) return T.widths(l)", "5,4"},
           {"local l = T.list(1) l.assign(T.const_list().rbegin(), T.const_list().rend()) return T.widths(l)", "8,7"},
           {"local l = T.list(1, 2) l.back().Width = 9 l.front().Width = 8 return T.widths(l)", "8,9"},
           {"return T.const_list().back().Width .. T.const_list().front().Width", "87"},
           {"local l = T.list(1, 2) l.insert(l._end(), 2, T.Res(3, 0, false)) return T.widths(l)", "1,2,3,3"},
           {"local l = T.list(1, 2) local i = l.insert(l.begin(), T.Res(0, 0, false)) i.inc() return i.value.Width "
            ".. T.widths(l)",
            "10,1,2"},
           {"return T.list(1).max_size()", "4294967295"},
           {"local a, b = T.list(3, 1), T.list(2, 0) a.merge(b) return T.widths(a) .. '/' .. b.size()",
            "3,1,2,0/0"},
           {"local a = T.list(1, 2) a.merge(a) return T.widths(a)", "1,2"},
           {"local l = T.list(1, 2, 3) l.pop_back() l.pop_front() return T.widths(l)", "2"},
           {"local l = T.list(1) l.push_back(T.Res(2, 0, false)) l.push_front(T.Res(0, 0, false)) return T.widths(l)",
            "0,1,2"},
           {"local l = T.list(1, 2) l.remove(l.front()) return T.widths(l)", "1,2"},
           {"local l = T.list(1, 2, 3) local i = l.begin() l.reverse() return T.widths(l) .. '/' .. i.value.Width",
            "3,2,1/1"},
           {"local l = T.list(1, 2) l.resize(5) local a = T.widths(l) l.resize(1) local b = T.widths(l) "
            "l.resize(3, T.Res(9, 0, false)) return a .. '/' .. b .. '/' .. T.widths(l)",
            "1,2,0,0,0/1/1,9,9"},
           // Refusals: the list stays as it was.
           {"local l = T.list(1, 2) O = function() return T.widths(l) end l.erase(l._end())", "1,2",
            "no element to erase"},
           {"local l = T.list(1, 2) O = function() return T.widths(l) end l.erase(T.const_list().begin())", "1,2",
            "Can't match method to call 'T.ResList.erase'"},
           {"local l = T.list(1, 2) O = function() return T.widths(l) end l.erase(5)", "1,2",
            "Can't match method to call 'T.ResList.erase'"},
           {"local a, b = T.list(1), T.list(2) O = function() return T.widths(a) end a.erase(b.begin())", "1",
            "another container"},
           {"local l = T.list(1, 2) O = function() return T.widths(l) end local i = l.begin() l.erase(i) l.erase(i)",
            "2", "not in its container"},
           {"local l = T.list(1, 2) O = function() return T.widths(l) end local i = l.begin() i.inc() "
            "l.erase(i, l.begin())",
            "1,2", "the range ends before it begins"},
           {"local l = T.list(1, 2) O = function() return T.widths(l) end l.insert(l.begin(), l._end(), l.begin())",
            "1,2", "the range ends before it begins"},
           {"local a, b = T.list(1), T.list(2) O = function() return T.widths(a) end a.insert(a.begin(), a.begin(), "
            "b._end())",
            "1", "the range spans two containers"},
           {"O = function() return T.widths(T.const_list()) end T.const_list().push_back(T.Res(1, 1, true))", "7,8",
            "Can't match method to call 'T.ResList.push_back const'"},
           {"local l = T.ResList() O = function() return l.size() end l.pop_back()", "0", "pop_back of an empty"},
           {"local l = T.ResList() O = function() return l.size() end l.pop_front()", "0", "pop_front of an empty"},
           {"return T.ResList().back()", "nil", "back of an empty container"},
           {"return T.ResList().front()", "nil", "front of an empty container"},
           {"local l = T.list(1) getmetatable(l).__gc(l) return l.size()", "nil", "null object"},
           {"return T.list(1).push_back(5)", "nil", "Can't match method to call 'T.ResList.push_back'"},
       }},
      {"T.ResList.iterator",
       {
           {"local l = T.list(1, 2) l.begin().value.Width = 9 return T.widths(l)", "9,2"},
           {"local l = T.list(1, 2) l.begin().value = T.Res(7, 7, false) return T.widths(l)", "7,2"},
           {"local l = T.list(1, 2) local i = l.begin() i.inc() i.dec() return tostring(i == l.begin()) .. "
            "tostring(i ~= l._end())",
            "truetrue"},
           {"local l = T.list(1) O = function() return T.widths(l) end l._end().value = T.Res(3, 3, true)", "1",
            "the end position has no element"},
           {"local l = T.list(1) l.begin().value = 5 return T.widths(l)", "1", "can't convert params to call setter"},
           {"local l = T.list(1) local i = l.begin() return i + 1", "nil", "attempt to perform arithmetic"},
           {"local l = T.list(1) return l.begin() < l._end()", "nil", "attempt to compare"},
           {"local l = T.list(1) local i = l.begin() i.dec() return l", "nil", "can't move before the beginning"},
       }},
      {"T.ResList.const_iterator",
       {
           {"local i = T.const_list().begin() i.inc() return i.value.Width .. tostring(i ~= T.const_list()._end())",
            "8true"},
           {"local i = T.const_list()._end() i.dec() return i.value.Width .. tostring(i == i)", "8true"},
           {"T.const_list().begin().value.Width = 1 return T.widths(T.const_list())", "7,8",
            "can't assign a value to a member 'Width' of a const object"},
           {"T.const_list().begin().value = T.Res(1, 1, true) return T.widths(T.const_list())", "7,8",
            "no setter available"},
       }},
      {"T.ResList.reverse_iterator",
       {
           {"local l = T.list(1, 2) local i = l.rbegin() i.inc() local v = i.value.Width i.dec() i.value = "
            "T.Res(5, 0, false) return v .. '/' .. T.widths(l) .. tostring(i == l.rbegin())",
            "1/1,5true"},
       }},
      {"T.ResList.const_reverse_iterator",
       {
           {"local i = T.const_list().rbegin() local v = i.value.Width i.inc() i.dec() return v .. tostring(i == "
            "T.const_list().rbegin())",
            "8true"},
           {"T.const_list().rbegin().value = T.Res(1, 1, true)", "nil", "no setter available"},
       }},
      {"T.NodeDeque",
       {
           {"local d = T.NodeDeque() return tostring(d.empty()) .. d.size() .. tostring(d.begin() == d._end()) .. "
            "tostring(d.rbegin() == d.rend())",
            "true0truetrue"},
           {"local n = T.Node(5) local d = T.NodeDeque(3, n) return d.at(2).id .. d.size()", "53"},
           {"return tostring(T.NodeDeque(3).at(0))", "nil"},
           {"return T.const_deque().at(0).id .. tostring(T.const_deque().at(1))", "7nil"},
           {"local n = T.Node(5) local d = T.NodeDeque(3, n) O = function() return T.ids(d) end d.at(3)", "5,5,5",
            "deque"},
           {"return T.NodeDeque(T.const_deque()).size()", "2"},
           {"local n = T.Node(1) local d = T.NodeDeque(1, n) d.clear() return d.size()", "0"},
           {"local a, b = T.Node(1), T.Node(2) local d = T.NodeDeque(1, a) d.push_back(b) d.push_back(nil) return "
            "d.back() == nil and d.front().id .. T.ids(d)",
            "11,2,nil"},
           {"return T.const_deque().back() == nil and T.const_deque().front().id", "7"},
           {"local a, b = T.Node(1), T.Node(2) local d = T.NodeDeque(2, a) local i = d.erase(d.begin()) return "
            "tostring(i == d.begin()) .. d.size()",
            "true1"},
           {"local a = T.Node(1) local d = T.NodeDeque(3, a) d.erase(d.begin(), d.begin() + 2) return d.size()", "1"},
           {"local a, b = T.Node(1), T.Node(2) local d = T.NodeDeque(1, a) d.insert(d.begin(), 2, b) local i = "
            "d.insert(d._end(), nil) return T.ids(d) .. tostring(i == d._end() - 1)",
            "2,2,1,niltrue"},
           {"local a, b = T.Node(1), T.Node(2) local d, e = T.NodeDeque(1, a), T.NodeDeque(1, b) "
            "d.insert(d._end(), e.begin(), e._end()) d.insert(d._end(), T.const_deque().begin(), "
            "T.const_deque()._end()) d.insert(d.begin(), e.rbegin(), e.rend()) d.insert(d.begin(), "
            "T.const_deque().rbegin(), T.const_deque().rend()) return T.ids(d)",
            "nil,7,2,1,2,7,nil"},
           {"local a, b = T.Node(1), T.Node(2) local d, e = T.NodeDeque(1, a), T.NodeDeque(1, b) d.swap(e) return "
            "T.ids(d) .. T.ids(e)",
            "21"},
           {"local a, b = T.Node(1), T.Node(2) local d, e = T.NodeDeque(1, a), T.NodeDeque(1, b) d.assign(3, b) local "
            "x = T.ids(d) d.assign(e.begin(), e._end()) local y = T.ids(d) d.assign(T.const_deque().begin(), "
            "T.const_deque()._end()) local z = T.ids(d) d.assign(T.const_deque().rbegin(), T.const_deque().rend()) "
            "local w = T.ids(d) d.assign(d.rbegin(), d.rend()) return x .. '/' .. y .. '/' .. z .. '/' .. w .. '/' "
            ".. T.ids(d)",
            "2,2,2/2/7,nil/nil,7/7,nil"},
           {"return T.NodeDeque().max_size()", "4294967295"},
           {"local a = T.Node(1) local d = T.NodeDeque(2, a) d.pop_back() d.resize(3, nil) return T.ids(d)",
            "1,nil,nil"},
           {"local d = T.NodeDeque() O = function() return d.size() end d.pop_back()", "0", "pop_back of an empty"},
           {"local push_front = T.NodeDeque().push_front return push_front", "nil", "unknown symbol push_front"},
           {"return T.NodeDeque().resize(2)", "nil", "Can't match method to call 'T.NodeDeque.resize'"},
           {"return T.NodeDeque(1).at(-1)", "nil", "deque"},
       }},
      {"T.NodeDeque.iterator",
       {
           {"local a, b = T.Node(1), T.Node(2) local d = T.NodeDeque(2, a) d.begin().value = b local i = d.begin() "
            "i.inc() i.dec() return T.ids(d) .. tostring(i == d.begin()) .. tostring(i < d._end()) .. "
            "tostring(i <= i) .. (d._end() - 1).value.id .. tostring((i + 1) == (d._end() - 1))",
            "2,1truetruetrue1true"},
           {"local d = T.NodeDeque(1) d.begin().value = 5 return T.ids(d)", "nil", "can't convert params"},
           // A node made from a number for the call alone is never stored.
           {"local d = T.NodeDeque() d.push_back(5) return T.ids(d)", "",
            "Can't match method to call 'T.NodeDeque.push_back'"},
           {"local d = T.NodeDeque(1) d.insert(d._end(), 5) return T.ids(d)", "nil",
            "Can't match method to call 'T.NodeDeque.insert'"},
           {"local d = T.NodeDeque(1) d.resize(2, 5) return T.ids(d)", "nil",
            "Can't match method to call 'T.NodeDeque.resize'"},
       }},
      {"T.NodeDeque.const_iterator",
       {
           {"local i = T.const_deque().begin() i.inc() i.dec() return i.value.id .. tostring(i == "
            "T.const_deque().begin()) .. tostring(i < i + 1) .. tostring(i <= i) .. tostring((i + 2) - 2 == i)",
            "7truetruetruetrue"},
           {"T.const_deque().begin().value = nil", "nil", "no setter available"},
       }},
      {"T.NodeDeque.reverse_iterator",
       {
           {"local a, b = T.Node(1), T.Node(2) local d = T.NodeDeque(1, a) d.push_back(b) local i = d.rbegin() "
            "local v = i.value.id i.inc() i.dec() i.value = a return v .. T.ids(d) .. tostring(i == d.rbegin()) .. "
            "tostring(i < d.rend()) .. tostring(i <= i) .. (d.rend() - 1).value.id .. tostring(i + 1 == d.rend() - 1)",
            "21,1truetruetrue1true"},
       }},
      {"T.NodeDeque.const_reverse_iterator",
       {
           {"local i = T.const_deque().rbegin() i.inc() i.dec() return tostring(i.value) .. tostring(i == "
            "T.const_deque().rbegin()) .. tostring(i < i + 1) .. tostring(i <= i) .. (i + 1).value.id .. "
            "tostring((i + 1) - 1 == i)",
            "niltruetruetrue7true"},
           {"T.const_deque().rbegin().value = nil", "nil", "no setter available"},
       }},
      {"T.ResIteratorT",
       {
           {"T.reset_items() local it, s = T.items(), '' while not it.IsEnd() do s = s .. it.Get().Width it.Next() end return s",
            "123"},
           {"T.reset_items() local it = T.items() it.Get().Width = 9 return T.const_items().Get().Width", "9"},
           {"T.reset_items() local it = T.items() while not it.IsEnd() do it.Next() end O = 'end' it.Next()", "end",
            "the end position has no element"},
           {"T.reset_items() local it = T.items() T.pop_item() return it.Get()", "nil", "not in its list"},
           {"return T.no_items().Get()", "nil", "belongs to no list"},
           {"return T.items().Get(1)", "nil", "Can't match method to call 'T.ResIteratorT.Get'"},
       }},
      {"T.ConstResIteratorT",
       {
           {"T.reset_items() local it, s = T.const_items(), '' while not it.IsEnd() do s = s .. it.Get().Width it.Next() end return s",
            "123"},
           {"T.reset_items() T.const_items().Get().Width = 1 return T.const_items().Get().Width", "1",
            "can't assign a value to a member 'Width' of a const object"},
           {"T.reset_items() local it = T.const_items() it.Next() it.Next() it.Next() return it.Get()", "nil",
            "the end position has no element"},
       }},
  };
}

// The whole table runs in one test and so after one SetUp; the order of rows matters for those
// that change g_Items.
TEST_F(SequenceBinder, EveryRowGivesItsValueAndReport) { ExpectRows(Rows()); }

// Every member of the containers and iterators with a wrong type, nil, a const object, another
// class, an iterator and a destroyed object in each argument position.
TEST_F(SequenceBinder, HostileArgumentsNeverBreakTheHost) {
  // Each entry is Lua source that makes the argument. The last one builds a list, runs its __gc by
  // hand and returns it, which leaves a Lua object whose C++ list is gone. Plain numbers are left
  // to CountsFromScriptsAreBounded, where large ones are the point.
  const std::vector<std::string> hostile = {
      "{}", "nil", "true", "T.const_list()", "T.const_deque()", "T.Node(1)", "T.list(1).begin()",
      "T.const_list().rbegin()", "T.NodeDeque(1).begin()",
      "(function() local d = T.list(1) getmetatable(d).__gc(d) return d end)()"};
  // The second argument is the source for the object whose members are called. The returned counts
  // are added up so that the total can be checked after the last sweep.
  int calls = SweepHostileArguments("T.ResList", "T.list(1, 2)", hostile);
  calls += SweepHostileArguments("T.NodeDeque", "T.NodeDeque(2)", hostile);
  // Iterators are swept as receivers too, since their members check positions separately from
  // those of the containers.
  calls += SweepHostileArguments("T.ResList.iterator", "T.list(1, 2).begin()", hostile);
  calls += SweepHostileArguments("T.NodeDeque.reverse_iterator", "T.NodeDeque(2).rbegin()", hostile);
  calls += SweepHostileArguments("T.ResIteratorT", "T.items()", hostile);
  calls += SweepHostileArguments("T.ConstResIteratorT", "T.const_items()", hostile);
  // Guards against a sweep that finds no members: without a lower bound it would make no calls and
  // the test would still pass.
  EXPECT_GT(calls, 2000);
  // The const containers were among the arguments, so unchanged contents show that no call wrote
  // through them. The std::string on the right makes this a comparison of text and not of
  // pointers.
  EXPECT_EQ(Widths(g_ConstList), std::string("7,8"));
  EXPECT_EQ(g_ConstDeque.size(), 2u);
}

// Peak resident memory of the process, in kB.
long PeakResidentKb() {
  // Starts zeroed, so the function returns 0 and not garbage if the call does not fill it.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // This is a high-water mark that never falls when memory is freed. Only the difference of two
  // readings is useful, and it also catches a large allocation that was released again before the
  // second reading.
  return usage.ru_maxrss;
}

// A script's count: on a list `l` (1,2) and a queue `d` (two nils), one call each.
struct CountCase {
  // The two refusals differ in what the script sees. With kError the call raises, so pcall gives
  // false; with kReport the host reports the unmatched call and pcall still gives true.
  enum Outcome { kDone, kError, kReport };
  // Lua source run inside a function under pcall. It sees l and d as outer locals, so it may also
  // replace them, as "l = T.ResList(3)" does.
  const char* call;
  Outcome outcome;      // done; refused with a Lua error (pcall false); refused with the host's report
  // Looked for in the error text for kError and in the report for kReport. It is empty and unused
  // for kDone.
  const char* refusal;  // a part of the error or of the report
  // An untouched pair reads "1,2/2", which is why nearly all refusals expect that text.
  const char* after;    // T.widths(l) .. '/' .. d.size() once the call is done or refused
};

// Counts that are negative, not whole, not a number or beyond the limit are refused with an
// error naming the member before anything is made, and so is an insert that would grow a
// container past the limit; a number where a container is expected makes no container, and the
// host reports the call it cannot match. Each refused call leaves both containers as they were;
// the limit itself and small counts still work. Had any of these made its elements, the process
// would hold gigabytes.
TEST_F(SequenceBinder, CountsFromScriptsAreBounded) {
  using C = CountCase;
  // The limit is 2^20 = 1048576 elements, and the cases stand on both sides of it. For insert the
  // resulting size counts: 2^20 - 2 plus 2 is exactly the limit and passes, while 2^20 - 1 plus 2
  // is refused and leaves 1048575. 3.0 passes as a whole number but 2.5 does not. The text of 0/0
  // varies between platforms, so that case matches only the words before the number.
  const std::vector<CountCase> cases = {
      {"l.resize(-1)", C::kError, "sequence resize: the count -1 ", "1,2/2"},
      {"l.resize(2^31)", C::kError, "sequence resize: the count 2147483648 ", "1,2/2"},
      {"l.resize(1e38)", C::kError, "sequence resize: the count 1e+38 ", "1,2/2"},
      {"l.resize(0/0)", C::kError, "sequence resize: the count ", "1,2/2"},
      {"l.resize(2.5)", C::kError, "sequence resize: the count 2.5 ", "1,2/2"},
      {"l.resize(2^20 + 1)", C::kError, "sequence resize: the count 1048577 ", "1,2/2"},
      {"l.resize(-1, T.Res(1, 0, false))", C::kError, "sequence resize", "1,2/2"},
      {"d.resize(2^31, nil)", C::kError, "sequence resize", "1,2/2"},
      {"d.resize(1/0, nil)", C::kError, "sequence resize: the count inf ", "1,2/2"},
      {"l.insert(l.begin(), 2^31, T.Res(1, 0, false))", C::kError, "sequence insert", "1,2/2"},
      {"d.insert(d.begin(), -1, nil)", C::kError, "sequence insert", "1,2/2"},
      {"l.assign(2^31, T.Res(1, 0, false))", C::kError, "sequence assign", "1,2/2"},
      {"d.assign(0/0, nil)", C::kError, "sequence assign", "1,2/2"},
      {"l = T.ResList(2^31)", C::kError, "sequence constructor", "1,2/2"},
      {"l = T.ResList(-1, T.Res(1, 0, false))", C::kError, "sequence constructor", "1,2/2"},
      {"d = T.NodeDeque(1e38)", C::kError, "sequence constructor", "1,2/2"},
      {"d = T.NodeDeque(2.5, nil)", C::kError, "sequence constructor", "1,2/2"},
      // No container is made from a number for a parameter that takes one.
      {"l.swap(2^31)", C::kReport, "Can't match method to call 'T.ResList.swap'", "1,2/2"},
      {"l.swap(5)", C::kReport, "Can't match method to call 'T.ResList.swap'", "1,2/2"},
      {"d.swap(2^31)", C::kReport, "Can't match method to call 'T.NodeDeque.swap'", "1,2/2"},
      // Growth past the limit, which inserting a container into itself would double each call.
      {"d.resize(2^20, nil) d.insert(d._end(), d.begin(), d._end())", C::kError, "sequence insert", "1,2/1048576"},
      {"d.resize(2^20, nil) d.insert(d._end(), 1, nil)", C::kError, "sequence insert", "1,2/1048576"},
      {"d.resize(2^20 - 1, nil) d.insert(d.begin(), d.begin(), d.begin() + 2)", C::kError, "sequence insert",
       "1,2/1048575"},
      // What real scripts do.
      {"d.resize(2^20, nil)", C::kDone, "", "1,2/1048576"},
      {"d.resize(2^20 - 2, nil) d.insert(d.begin(), d.begin(), d.begin() + 2)", C::kDone, "", "1,2/1048576"},
      {"l.resize(5)", C::kDone, "", "1,2,0,0,0/2"},
      {"l.resize(3.0, T.Res(4, 0, false))", C::kDone, "", "1,2,4/2"},
      {"l.insert(l.begin(), 0, T.Res(1, 0, false))", C::kDone, "", "1,2/2"},
      {"local m = T.list(7) l.swap(m)", C::kDone, "", "7/2"},
      {"l = T.ResList(3)", C::kDone, "", "0,0,0/2"},
      {"d = T.NodeDeque(4, nil)", C::kDone, "", "1,2/4"},
  };
  // Must be read before the loop, because the peak can only rise. The allowed growth is 128 MiB: a
  // queue of 2^20 pointers needs about 8 MiB at 8 bytes each, whereas 2^31 pointers would need 16
  // GiB.
  const long before = PeakResidentKb();
  for (const CountCase& c : cases) {
    // All cases share the same checks, so the trace is what names the failing call in the output.
    SCOPED_TRACE(c.call);
    // Drops reports left from earlier, so that those taken after Eval belong to this case alone.
    TakeReports();
    // Makes a new l and d for each case, outside the pcall, so their state can be read after the
    // call has failed. The result has three fields: l.resize(-1) gives "false|1,2/2|" followed by
    // the error text, and a call that succeeds ends in "nil".
    const std::string result =
        Eval(std::string("local l, d = T.list(1, 2), T.NodeDeque(2) local ok, e = pcall(function() ") + c.call +
             " end) return tostring(ok) .. '|' .. T.widths(l) .. '/' .. d.size() .. '|' .. tostring(e)");
    const std::vector<std::string> reports = TakeReports();
    // Cuts the result before its second bar, leaving the pcall flag and the state, such as
    // "false|1,2/2". If the script gave no bars at all, the inner search yields npos, adding 1
    // wraps it to 0, the outer search finds nothing either, and the whole text is compared and
    // shown in the failure.
    EXPECT_EQ(result.substr(0, result.find('|', result.find('|') + 1)),
              std::string(c.outcome == C::kError ? "false|" : "true|") + c.after);
    // Searches for a part and does not compare the whole, because Lua may put a source position in
    // front of the message.
    if (c.outcome == C::kError) {
      EXPECT_NE(result.find(c.refusal), std::string::npos) << result;
    }
    if (c.outcome == C::kReport) {
      // Exactly one report is expected per unmatched call. The loop below, unlike reading the
      // first element, does nothing on an empty vector, so a missing report fails here without a
      // crash.
      EXPECT_EQ(reports.size(), 1u);
      for (const std::string& report : reports) EXPECT_NE(report.find(c.refusal), std::string::npos) << report;
    } else {
      // An error caught by pcall belongs to the script alone, so the host must not report it as
      // well; calls that succeed must be silent too.
      EXPECT_TRUE(reports.empty());
    }
    // Checked within the loop, so that a count that does not return to zero is pinned to the call
    // that caused it, whether the call was done or refused.
    EXPECT_EQ(lua->GetImplicitHolderCount(), 0u);
  }
  // Two queues of the limit's pointers at most; the smallest refused count alone would be
  // gigabytes.
  EXPECT_LT(PeakResidentKb() - before, 128 * 1024);
}

// Ties the bindings to the table: a member newly bound under T needs a row in Rows as well, or
// this test fails.
TEST_F(SequenceBinder, EveryBoundNameHasARow) {
  const std::set<std::string> names = BoundNames("T");
  // A sample of names that must be present, taken from containers, iterators and free functions.
  // Without it, an empty set of names would satisfy the coverage check below.
  for (const char* name : {"T.ResList.merge", "T.ResList.push_front", "T.NodeDeque.at", "T.NodeDeque.iterator.__add",
                           "T.ResIteratorT.Get", "T.ConstResIteratorT.IsEnd", "T.list"}) {
    EXPECT_EQ(names.count(name), 1u) << name;
  }
  // Names that must be absent. The queue offers no push or pop at the front, the list has no
  // access by index, and list iterators move one step at a time, so they have neither order nor
  // arithmetic.
  for (const char* name : {"T.NodeDeque.push_front", "T.NodeDeque.pop_front", "T.ResList.at",
                           "T.ResList.iterator.__lt", "T.ResList.iterator.__add"}) {
    EXPECT_EQ(names.count(name), 0u) << name;
  }
  // Uses the same table that EveryRowGivesItsValueAndReport runs, so a name counted as covered
  // here also has its row executed there.
  ExpectEveryNameCovered("T", Rows());
}

}  // namespace
}  // namespace wz::test
