// std.string and std.wstring: one declaration over the character type.
#include "bindings/framework/StdStrings.h"

#include "bindings/framework/StringAdapters.h"

namespace wz::bindings {

namespace {

// Builds the whole class for character type C from the matching StringAdapters, so a member added
// here appears in both the narrow and the wide class.
template <class C>
sbind::Namespace* DeclareStringClass(const char* name) {
  using A = StringAdapters<C>;
  using S = typename A::S;
  using P = typename A::P;
  using It = typename P::Iterator;
  using CIt = typename P::ConstIterator;
  using RIt = typename P::ReverseIterator;
  using CRIt = typename P::ConstReverseIterator;

  // cls is a reference to one declaration object, and the calls below keep adding to it.
  auto& cls = sbind::DeclareSTLContainer<S>(name);
  // The constructor from a text is the one that converts a Lua string implicitly.
  sbind::FactoryCtor<&A::FromText>(cls);
  sbind::FactoryCtor<&A::FromTextCount>(cls);
  sbind::FactoryCtor<&A::FromStringPos>(cls);
  sbind::FactoryCtor<&A::FromStringPosCount>(cls);
  sbind::FactoryCtor<&A::FromFill>(cls);
  // Each repeated name adds an overload. The range forms are instantiated once per iterator type,
  // plain, const, reverse and const reverse, since each is a distinct class to the binding. The
  // word template is required because A depends on C.
  cls.Def("append", &A::AppendText)
      .Def("append", &A::AppendTextCount)
      .Def("append", &A::AppendSub)
      .Def("append", &A::AppendString)
      .Def("append", &A::AppendFill)
      .Def("append", &A::template AppendRange<It>)
      .Def("append", &A::template AppendRange<CIt>)
      .Def("append", &A::template AppendRange<RIt>)
      .Def("append", &A::template AppendRange<CRIt>)
      .Def("assign", &A::AssignText)
      .Def("assign", &A::AssignTextCount)
      .Def("assign", &A::AssignSub)
      .Def("assign", &A::AssignString)
      .Def("assign", &A::AssignFill)
      .Def("assign", &A::template AssignRange<It>)
      .Def("assign", &A::template AssignRange<CIt>)
      .Def("assign", &A::template AssignRange<RIt>)
      .Def("assign", &A::template AssignRange<CRIt>)
      .Def("at", &A::At)
      .Def("at", &A::AtConst)
      .Def("c_str", &A::CStr)
      .Def("capacity", &A::Capacity)
      .Def("compare", &A::CompareString)
      .Def("compare", &A::CompareSubString)
      .Def("compare", &A::CompareText)
      .Def("compare", &A::CompareSubText)
      .Def("erase", &A::Erase);
  // Declares one search member in its three forms: text, text with a count, and string object. The
  // op argument matters for its type alone, which decltype recovers to choose the adapter
  // instantiation; its value is not used.
  const auto search = [&cls](const char* member, auto op) {
    using Op = decltype(op);
    cls.Def(member, &A::template SearchText<Op>)
        .Def(member, &A::template SearchTextCount<Op>)
        .Def(member, &A::template SearchString<Op>);
  };
  // Five names with three forms each make fifteen overloads. rfind is not among them because it
  // also has RFindChar, so its four forms are written out further down.
  search("find", typename A::Find());
  search("find_first_not_of", typename A::FindFirstNotOf());
  search("find_first_of", typename A::FindFirstOf());
  search("find_last_not_of", typename A::FindLastNotOf());
  search("find_last_of", typename A::FindLastOf());
  // The last entry gives tostring the same adapter as c_str, so both produce the same text.
  cls.Def("insert", &A::InsertText)
      .Def("insert", &A::InsertTextCount)
      .Def("insert", &A::InsertString)
      .Def("insert", &A::InsertSub)
      .Def("insert", &A::InsertFill)
      .Def("insert", &A::InsertFillAt)
      .Def("insert", &A::InsertCharAt)
      .Def("length", &A::Length)
      .Def("max_size", &A::MaxSize)
      .Def("push_back", &A::PushBack)
      .Def("replace", &A::ReplaceText)
      .Def("replace", &A::ReplaceString)
      .Def("replace", &A::ReplaceTextCount)
      .Def("replace", &A::ReplaceFill)
      .Def("reserve", &A::Reserve)
      .Def("resize", &A::Resize)
      .Def("rfind", &A::RFindChar)
      .Def("rfind", &A::template SearchText<typename A::RFind>)
      .Def("rfind", &A::template SearchTextCount<typename A::RFind>)
      .Def("rfind", &A::template SearchString<typename A::RFind>)
      .Def("substr", &A::Substr)
      .Operator(sbind::kOpToString, &A::CStr);
  // Free operators do not tie the string object to the left side, which TextEqual and TextConcat
  // need for a plain text on the left. The + operator is declared for two strings only, while the
  // concatenation operator also accepts a text on either side.
  sbind::FreeOperator(cls, sbind::kOpAdd, &A::Add);
  sbind::FreeOperator(cls, sbind::kOpEq, &A::Equal);
  sbind::FreeOperator(cls, sbind::kOpEq, &A::EqualText);
  sbind::FreeOperator(cls, sbind::kOpEq, &A::TextEqual);
  // Reuses Add, so a .. b and a + b agree for two string objects.
  sbind::FreeOperator(cls, sbind::kOpConcat, &A::Add);
  sbind::FreeOperator(cls, sbind::kOpConcat, &A::ConcatText);
  sbind::FreeOperator(cls, sbind::kOpConcat, &A::TextConcat);
  // Published as a double, Lua's number type, so scripts can compare it with numeric search
  // results.
  cls.AddConstant("npos", new sbind::impl::CustomConstant<double>("npos", A::kNoPosition));
  // Turns the class into the namespace that the caller merges into "std".
  return sbind::SequenceClasses<S>(cls);
}

}  // namespace

// Only builds the declaration; scripts see it once RegisterStdBindings has merged it and
// registered the table.
sbind::Namespace* RegisterStringClass(const char* name) { return DeclareStringClass<char>(name); }
sbind::Namespace* RegisterWStringClass(const char* name) { return DeclareStringClass<wchar_t>(name); }

}  // namespace wz::bindings
