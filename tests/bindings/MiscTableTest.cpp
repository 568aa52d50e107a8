// The table "wz.misc" and the globals _T and T_ on a host registered as the program registers
// one: every bound name with its result (the geometry's edge cases included), the refusals of
// the engine, hostile arguments in every position, objects destroyed under others, the colour
// chooser driven through the toolkit, and what the log receives.

#include "tests/bindings/BindingRig.h"

#include <gtest/gtest-spi.h>

#include "bindings/framework/MiscBindings.h"
#include "framework/base/Color.h"
#include "framework/core/FileWatcher.h"
#include "framework/core/Geometry.h"
#include "framework/core/XmlWriter.h"
#include "framework/gui/BaseWindow.h"
#include "framework/gui/ColorDialog.h"
#include "framework/gui/GuiHost.h"
#include "platform/window/Window.h"
#include "script/sbind/Declare.h"
#include "tests/core/TempFolder.h"
#include "tests/support/LogCapture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace wz::test {
namespace {

using wz::graphics::Color;

// Const objects for the rows: a location and a list of files no script can change.
const wz::misc::Location& ConstLocation() {
  static const wz::misc::Location location(wz::misc::Poly4FromRect(wz::misc::Rect<float>(0, 0, 10, 20)));
  return location;
}
const std::vector<std::wstring>& ConstFiles() {
  static const std::vector<std::wstring> files = {L"a", L"b", L"c"};
  return files;
}

class MiscTable : public BindingRig {
 protected:
  void SetUp() override {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    m_OldFolder = buffer;
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    std::ofstream(folder / "crc9.txt") << "123456789";
    std::ofstream(folder / "abc.txt") << "abc";
    std::ofstream(folder / "empty.txt");
    std::ofstream(folder / "strings.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          << "<strings><string id=\"5\">World</string></strings>\n";
    std::filesystem::create_directory(folder.Path() / "sub");
    BindingRig::SetUp();
    lua->Register(sbind::CreateNamespace("T")
                      ->AddFunction(sbind::NewFunctionClass("ConstLocation", &ConstLocation))
                      ->AddFunction(sbind::NewFunctionClass("ConstFiles", &ConstFiles)));
    ASSERT_TRUE(Run(
        "function V(v) return v.X .. ',' .. v.Y end "
        "function R(r) return r.X .. ',' .. r.Y .. ',' .. r.Width .. ',' .. r.Height end "
        "function P(p) local t = {} for i = 0, 3 do t[#t + 1] = V(p.Point(i)) end return table.concat(t, ' ') end "
        "function M(m) local t = {} for r = 0, 2 do for c = 0, 2 do t[#t + 1] = m.Elem(r, c) end end "
        "return table.concat(t, ',') end "
        "function HEX(path) local f = io.open(path, 'rb') if not f then return 'missing' end local s = f:read('*a') "
        "f:close() return (s:gsub('.', function(c) return string.format('%02X', c:byte()) end)) end "
        "function NEAR(a, b) return math.abs(a - b) < 0.0001 end "
        "wz.misc.g_StringTable.Instance().SetFileName('strings.xml') "
        "RECT = wz.misc.Poly4FromRect(wz.misc.FloatRect(0, 0, 10, 20)) LOC = wz.misc.Location(RECT)"));
    TakeReports();
  }
  void TearDown() override {
    BindingRig::TearDown();
    ASSERT_EQ(chdir(m_OldFolder.c_str()), 0);
  }

  LogCapture log;
  TempFolder folder;
  TempFolder data;
  ScopedEnv dataHome{"XDG_DATA_HOME", data.Path().c_str()};

 private:
  std::string m_OldFolder;
};

std::vector<BindingGroup> GlobalRows() {
  return {
      {"",
       {
           // A Lua string binds to the const char* overload, the cheaper match (1 versus 3).
           {"return _T('abc') == std.wstring('abc')", "true"},
           {"return getmetatable(_T('abc')) == getmetatable(std.wstring('x'))", "true"},
           {"return _T(std.string('abc')).length()", "3"},
           {"return _T(nil).length()", "0"},
           // UTF-8 is the code page: one wide character from two bytes; a lone byte survives.
           {"return _T('\\195\\169').length()", "1"},
           {"return T_(_T('\\233')) == std.string('\\233')", "true"},
           {"return T_(_T('\\228\\184\\173')).length()", "3"},
           {"return T_('abc')", "nil", "ambiguity"},
           {"return T_(_T('abc')) == std.string('abc')", "true"},
           {"return getmetatable(T_(_T('abc'))) == getmetatable(std.string('x'))", "true"},
           {"return T_(std.string('abc')) == std.string('abc')", "true"},
           {"return _T(5)", "nil", "Can't match function to call _T"},
           {"return T_(wz.misc.FloatVector(1, 2))", "nil", "Can't match function to call T_"},
       }},
  };
}

std::vector<BindingGroup> FunctionRows() {
  return {
      {"wz.misc",
       {
           {"return wz.misc.StringCompare('a', 'a')", "true"},
           {"return wz.misc.StringCompare('a', 'ab')", "true"},
           {"return wz.misc.StringCompare('B', 'a')", "true"},
           {"return wz.misc.StringCompare('b', 'a')", "false"},
           // U+1F600 is D83D DE00 in UTF-16, before U+FF5E.
           {"return wz.misc.StringCompare('\\240\\159\\152\\128', '\\239\\189\\158')", "true"},
           {"return wz.misc.StringCompare(1, 'a')", "nil", "StringCompare"},
           {"return wz.misc.BitwiseAnd(-1, 255)", "255"},
           {"return wz.misc.BitwiseOr(4294967295, 0)", "-1"},
           {"return wz.misc.BitwiseXor(5, 3)", "6"},
           {"return wz.misc.BitwiseOr(2.9, 0)", "2"},
           {"return wz.misc.BitwiseOr(-2.9, 0)", "-2"},
           {"return wz.misc.BitwiseAnd(true, 1)", "1"},
           {"return wz.misc.BitwiseXor('5', 3)", "nil", "BitwiseXor"},
           // A Lua string picks the byte form (6 against 9): size false is 0 bytes.
           {"return tostring(wz.misc.WriteFile('w1.bin', 'abc', false, true)) .. HEX('w1.bin')", "true"},
           {"return tostring(wz.misc.WriteFile('w2.bin', _T('abc'), false, true)) .. HEX('w2.bin')",
            "trueFFFE610062006300"},
           {"wz.misc.WriteFile('w3.txt', _T('a\\nb'), false, false) return HEX('w3.txt')", "610D0A62"},
           {"wz.misc.WriteFile('w4.bin', _T('a'), false, true) wz.misc.WriteFile('w4.bin', _T('x'), true, true) "
            "return HEX('w4.bin')",
            "FFFE61007800"},
           // A count beyond the text takes only the bytes there are.
           {"return tostring(wz.misc.WriteFile('w5.bin', 'abc', 10, false)) .. HEX('w5.bin')", "true616263"},
           {"wz.misc.WriteFile('w6.bin', nil, 10, false) return HEX('w6.bin')", ""},
           {"wz.misc.WriteFile('deep/er/w7.bin', 'xy', 1, false) return HEX('deep/er/w7.bin')", "78"},
           {"return wz.misc.WriteFile('sub', 'x', 1, false)", "false"},
           {"return wz.misc.WriteFile('w8.bin', 'x', 'y', false)", "nil", "WriteFile"},
           {"wz.misc.WriteFile('gone.bin', 'x', 1, false) return tostring(wz.misc.ShDeleteFile('gone.bin')) .. "
            "tostring(wz.misc.CheckExistPath('gone.bin'))",
            "truefalse"},
           {"return wz.misc.ShDeleteFile('never.bin')", "false"},
           {"return T_(wz.misc.AppendPath('a/', '/b')) == T_(wz.misc.AppendPath('a', 'b'))", "true"},
           {"return wz.misc.AppendPath('', 'b') == std.wstring('b')", "true"},
           {"return tostring(wz.misc.CheckExistPath('abc.txt')) .. tostring(wz.misc.CheckExistPath('sub')) .. "
            "tostring(wz.misc.CheckExistPath('missing'))",
            "truetruefalse"},
           {"return wz.misc.CalcFileCRC('crc9.txt')", "771566984"},
           {"return wz.misc.CalcFileCRC('abc.txt')", "-899311408"},
           {"return wz.misc.CalcFileCRC('empty.txt')", "0"},
           {"return wz.misc.CalcFileCRC('missing.txt')", "-1"},
           {"wz.misc.SetNamedFullAccess('abc.txt', true) return HEX('abc.txt')", "616263"},
           {"return tostring(wz.misc.Compress('abc.txt', 'abc.gz')) .. tostring(wz.misc.Uncompress('abc.gz', "
            "'back.txt')) .. HEX('back.txt')",
            "truetrue616263"},
           {"return tostring(wz.misc.Compress('missing', 'm.gz')) .. tostring(wz.misc.Uncompress('missing.gz', "
            "'bad.txt'))",
            "falsefalse"},
           {"local before = wz.misc.GetCurrentDirectory() wz.misc.SetCurrentDirectory('sub') "
            "local inside = T_(wz.misc.GetCurrentDirectory()) wz.misc.SetCurrentDirectory(before.c_str()) "
            "return inside.substr(inside.length() - 4, 4) == std.string('/sub') and "
            "wz.misc.GetCurrentDirectory() == before",
            "true"},
           {"local before = wz.misc.GetCurrentDirectory() wz.misc.SetCurrentDirectory('nowhere') "
            "wz.misc.SetCurrentDirectory(nil) return wz.misc.GetCurrentDirectory() == before",
            "true"},
           {"return wz.misc.GetCurrentDirectory(1)", "nil", "GetCurrentDirectory"},
           // No window to show it over: the colour comes back as it was.
           {"local c = wz.misc.ShowColorDialog(wz.graphics.Color(4, 1, 2, 3)) return c.Red .. c.Green .. c.Blue .. c.Alpha",
            "1234"},
           // A number is a packed colour.
           {"local c = wz.misc.ShowColorDialog(0x04010203) return c.Red .. c.Green .. c.Blue .. c.Alpha", "1234"},
           {"return wz.misc.ShowColorDialog('red')", "nil", "ShowColorDialog"},
           {"return wz.misc.GetProxySettings(5)", "nil", "GetProxySettings"},
           {"return wz.misc.MessageBox('text', 'caption', 0)", "nil"},
           {"return wz.misc.MessageBox('text', 'caption')", "nil", "MessageBox"},
       }},
  };
}

std::vector<BindingGroup> GeometryRows() {
  return {
      {"wz.misc.FloatVector",
       {
           {"return V(wz.misc.FloatVector(1.5, -2))", "1.5,-2"},
           {"return V(wz.misc.FloatVector(wz.misc.FloatVector(3, 4)))", "3,4"},
           {"return V(wz.misc.FloatVector(wz.misc.IntVector(3, 4)))", "3,4"},
           {"return wz.misc.FloatVector()", "nil", "Can't match constructor"},
           {"return V(-wz.misc.FloatVector(1, -2))", "-1,2"},
           {"return V(wz.misc.FloatVector(1, 2) + wz.misc.FloatVector(0.5, 0.5))", "1.5,2.5"},
           {"return V(wz.misc.FloatVector(1, 2) - wz.misc.IntVector(1, 1))", "0,1"},
           {"return V(wz.misc.FloatVector(1, 2) + wz.misc.IntVector(1, 1))", "2,3"},
           {"return V(wz.misc.FloatVector(1, 2) - wz.misc.FloatVector(0.5, 0.5))", "0.5,1.5"},
           {"return V(wz.misc.FloatVector(1, 0) * wz.misc.MatrixTranslation(5, 6))", "6,6"},
           {"return V(wz.misc.FloatVector(1, 2) * 3)", "3,6"},
           {"return V(wz.misc.FloatVector(1, 2) / 2)", "0.5,1"},
           {"return tostring((wz.misc.FloatVector(1, 2) / 0).X)", "inf"},
           {"return 2 * wz.misc.FloatVector(1, 2)", "nil", "Can't match method to call 'wz.misc.FloatVector.__mul'"},
           {"return wz.misc.FloatVector(1, 2) == wz.misc.FloatVector(1, 2)", "true"},
           {"return wz.misc.FloatVector(1, 2) ~= wz.misc.FloatVector(1, 3)", "true"},
           {"return wz.misc.FloatVector(1, 2) == wz.misc.IntVector(1, 2)", "false"},
           {"local v = wz.misc.FloatVector(1, 2) v.X = 7 v.Y = '8' return V(v)", "7,2",
            "can't convert a variable to assign"},
           {"return wz.misc.FloatVector(3, 4).ModSqr()", "25"},
           {"return wz.misc.FloatVector(3, 4).Dot(wz.misc.IntVector(1, 2))", "11"},
           {"return wz.misc.FloatVector(3, 4).Dot(wz.misc.FloatVector(0.5, 0))", "1.5"},
           {"return wz.misc.FloatVector(3, 4):Dot(wz.misc.FloatVector(0.5, 0))", "nil", "Dot"},
       }},
      {"wz.misc.IntVector",
       {
           {"return V(wz.misc.IntVector(wz.misc.FloatVector(-1.7, 2.9)))", "-1,2"},
           {"return V(wz.misc.IntVector(wz.misc.IntVector(3, 4)))", "3,4"},
           {"return V(wz.misc.IntVector(4294967295, 2.9))", "-1,2"},
           {"return V(-wz.misc.IntVector(1, -2))", "-1,2"},
           {"return V(wz.misc.IntVector(2, 0) + wz.misc.FloatVector(-0.5, 0))", "1,0"},
           {"return V(wz.misc.IntVector(2, 0) - wz.misc.FloatVector(0.5, 0))", "2,0"},
           {"return V(wz.misc.IntVector(2, 3) + wz.misc.IntVector(1, 1))", "3,4"},
           {"return V(wz.misc.IntVector(2, 3) - wz.misc.IntVector(1, 1))", "1,2"},
           {"return V(wz.misc.IntVector(1, 1) * wz.misc.MatrixScale(2.5, -1.5))", "2,-1"},
           {"return V(wz.misc.IntVector(1, 2) * 3)", "3,6"},
           {"return V(wz.misc.IntVector(7, -7) / 2)", "3,-3"},
           // Division by 0 gives (0, 0).
           {"return V(wz.misc.IntVector(7, -7) / 0)", "0,0"},
           {"return wz.misc.IntVector(1, 2) == wz.misc.IntVector(1, 2)", "true"},
           {"return wz.misc.IntVector(1, 2).Dot(wz.misc.FloatVector(1, 2))", "5"},
           {"local v = wz.misc.IntVector(1, 2) v.X = 7.9 v.Y = -3 return V(v)", "7,-3"},
           {"return wz.misc.IntVector(3, 4).ModSqr()", "25"},
           {"return wz.misc.IntVector(3, 4).Dot(wz.misc.IntVector(1, 2))", "11"},
           {"return wz.misc.IntVector(3, 4).Dot(wz.misc.FloatVector(0.5, 0.5))", "3"},
           {"return wz.misc.IntVector('a', 1)", "nil", "Can't match constructor"},
       }},
      {"wz.misc.FloatRect",
       {
           {"return R(wz.misc.FloatRect(0, 1, 2, 3))", "0,1,2,3"},
           {"return R(wz.misc.FloatRect(wz.misc.FloatRect(0, 1, 2, 3)))", "0,1,2,3"},
           {"return R(wz.misc.FloatRect(wz.misc.IntRect(0, 1, 2, 3)))", "0,1,2,3"},
           {"return R(wz.misc.FloatRect(wz.misc.FloatVector(5, 5), wz.misc.FloatVector(1, 2)))", "1,2,4,3"},
           {"local r = wz.misc.FloatRect(0, 0, 10, 10) return tostring(r.IsContains(0, 0)) .. "
            "tostring(r.IsContains(10, 5)) .. tostring(r.IsContains(wz.misc.FloatRect(0, 0, 10, 10)))",
            "truefalsetrue"},
           {"return wz.misc.FloatRect(0, 0, 10, 10).IsIntersects(wz.misc.FloatRect(10, 0, 5, 5))", "false"},
           {"return wz.misc.FloatRect(0, 0, 10, 10).IsIntersects(wz.misc.IntRect(9, 0, 5, 5))", "true"},
           {"return R(wz.misc.FloatRect(0, 0, 10, 10).GetIntersection(wz.misc.FloatRect(10, 0, 5, 5)))", "10,0,0,5"},
           {"return R(wz.misc.FloatRect(0, 0, 10, 10).GetIntersection(wz.misc.FloatRect(11, 0, 5, 5)))", "0,0,0,0"},
           {"return R(wz.misc.FloatRect(0, 0, 10, 10).GetUnion(wz.misc.FloatRect(20, 20, 1, 1)))", "0,0,21,21"},
           {"local r = wz.misc.FloatRect(0, 0, 1, 1) r.X = 2 r.Y = 3 r.Width = 4 r.Height = 5 return R(r)", "2,3,4,5"},
           {"return wz.misc.FloatRect(0, 0, 1, 1) == wz.misc.FloatRect(0, 0, 1, 1)", "true"},
           {"return wz.misc.FloatRect(0, 0, 1, 1) == wz.misc.FloatRect(0, 0, 1, 2)", "false"},
       }},
      {"wz.misc.IntRect",
       {
           {"return R(wz.misc.IntRect(0, 1, 2, 3))", "0,1,2,3"},
           {"return R(wz.misc.IntRect(wz.misc.FloatRect(0.5, -1.5, 2.9, 3)))", "0,-1,2,3"},
           {"return R(wz.misc.IntRect(wz.misc.IntRect(0, 1, 2, 3)))", "0,1,2,3"},
           {"return R(wz.misc.IntRect(wz.misc.IntVector(5, 5), wz.misc.IntVector(1, 2)))", "1,2,4,3"},
           {"local r = wz.misc.IntRect(0, 0, 10, 10) return tostring(r.IsContains(9, 9)) .. "
            "tostring(r.IsContains(10, 0)) .. tostring(r.IsContains(wz.misc.FloatRect(1.5, 1, 9, 9)))",
            "truefalsetrue"},
           {"return wz.misc.IntRect(0, 0, 10, 10).IsIntersects(wz.misc.IntRect(10, 0, 5, 5))", "false"},
           {"return R(wz.misc.IntRect(0, 0, 10, 10).GetIntersection(wz.misc.IntRect(5, 5, 10, 10)))", "5,5,5,5"},
           {"return R(wz.misc.IntRect(0, 0, 10, 10).GetUnion(wz.misc.IntRect(-5, 0, 1, 1)))", "-5,0,15,10"},
           {"local r = wz.misc.IntRect(0, 0, 1, 1) r.X = 2 r.Y = 3 r.Width = 4 r.Height = 5.5 return R(r)", "2,3,4,5"},
           {"return wz.misc.IntRect(0, 0, 1, 1) == wz.misc.IntRect(0, 0, 1, 1)", "true"},
       }},
      {"wz.misc.Poly4",
       {
           {"return P(wz.misc.Poly4())", "0,0 0,0 0,0 0,0"},
           {"return P(wz.misc.Poly4(RECT))", "0,0 10,0 10,20 0,20"},
           {"return tostring(RECT.IsContains(5, 5)) .. tostring(RECT.IsContains(0, 5))", "truefalse"},
           {"local p = wz.misc.Poly4(RECT) p.Point(2).X = 7 return P(p)", "0,0 10,0 7,20 0,20"},
           // An index above 3 is point 3; -1 arrives as 4294967295.
           {"local p = wz.misc.Poly4(RECT) return V(p.Point(4)) .. ' ' .. V(p.Point(-1))", "0,20 0,20"},
           {"return R(RECT.GetBoundingRect())", "0,0,10,20"},
           {"return RECT.IsIntersects(wz.misc.Poly4FromRect(wz.misc.FloatRect(5, 5, 20, 1)))", "true"},
           {"return RECT.IsIntersects(wz.misc.Poly4FromRect(wz.misc.FloatRect(11, 0, 2, 2)))", "false"},
           {"local p = wz.misc.Poly4(RECT) p.Scale(2, 0.5) return P(p)", "0,0 20,0 20,10 0,10"},
           {"return P(RECT + wz.misc.FloatVector(1, 1))", "1,1 11,1 11,21 1,21"},
           {"return P(RECT + wz.misc.IntVector(1, 1))", "1,1 11,1 11,21 1,21"},
           {"return P(RECT * wz.misc.MatrixTranslation(1, 2))", "1,2 11,2 11,22 1,22"},
           {"return P(RECT * 0.5)", "0,0 5,0 5,10 0,10"},
           {"return RECT == RECT + wz.misc.FloatVector(0.0005, -0.0009)", "true"},
           {"return RECT == RECT + wz.misc.FloatVector(0.01, 0)", "false"},
           // The contour of a const location is a const Poly4: the const Point, no operators.
           {"return V(T.ConstLocation().Contour.Point(0))", "-5,-10"},
           {"local c = T.ConstLocation().Contour O = function() return V(c.Point(0)) end c.Point(0).X = 1", "-5,-10",
            "const object"},
           {"return T.ConstLocation().Contour * 2", "nil", "Can't match method to call 'wz.misc.Poly4.__mul const'"},
           {"return T.ConstLocation().Contour.Scale(2, 2)", "nil", "Scale"},
       }},
      {"wz.misc.FloatMatrix",
       {
           {"return M(wz.misc.FloatMatrix(1, 2, 3, 4, 5, 6, 7, 8, 9))", "1,2,3,4,5,6,7,8,9"},
           {"return M(wz.misc.FloatMatrix(wz.misc.MatrixIdentity()))", "1,0,0,0,1,0,0,0,1"},
           {"local m = wz.misc.FloatMatrix() return m.Elem(0, 0) .. m.Elem(0, 1) .. m.Elem(1, 0) .. m.Elem(1, 1)",
            "0000"},
           // Indices above 2 are the last row or column.
           {"local m = wz.misc.FloatMatrix(1, 2, 3, 4, 5, 6, 7, 8, 9) return m.Elem(5, 0) .. m.Elem(0, -1)", "73"},
           {"return M(-wz.misc.MatrixIdentity())", "-1,-0,-0,-0,-1,-0,-0,-0,-1"},
           {"return M(wz.misc.MatrixIdentity() + wz.misc.MatrixIdentity())", "2,0,0,0,2,0,0,0,2"},
           {"return M(wz.misc.MatrixIdentity() - wz.misc.MatrixIdentity())", "0,0,0,0,0,0,0,0,0"},
           {"return M(wz.misc.MatrixScale(2, 3) * wz.misc.MatrixTranslation(1, 1))", "2,0,0,0,3,0,1,1,1"},
           {"return M(wz.misc.MatrixScale(2, 3) * 2)", "4,0,0,0,6,0,0,0,2"},
           {"return M(wz.misc.MatrixScale(2, 3) / 2)", "1,0,0,0,1.5,0,0,0,0.5"},
           {"return wz.misc.MatrixScale(2, 3) == wz.misc.MatrixScale(2, 3)", "true"},
           {"return wz.misc.MatrixIdentity().Elem('a', 0)", "nil", "Elem"},
       }},
      {"wz.misc.Location",
       {
           {"local l = wz.misc.Location() return V(l.Pos) .. ' ' .. P(l.Contour) .. ' ' .. l.Angle",
            "0,0 0,0 0,0 0,0 0,0 0"},
           {"return V(LOC.Pos) .. ' ' .. P(LOC.Contour) .. ' ' .. LOC.Angle", "5,10 -5,-10 5,-10 5,10 -5,10 0"},
           {"local l = wz.misc.Location(LOC) l.Pos.X = 3 return V(l.Pos) .. V(LOC.Pos)", "3,105,10"},
           {"return V(LOC.GetAbsPos(wz.misc.FloatVector(0, 0))) .. ' ' .. V(LOC.GetAbsPos(wz.misc.FloatVector(1, 1)))",
            "0,0 10,20"},
           {"return V(LOC.GetPolyPos(wz.misc.FloatVector(2.5, 15)))", "0.25,0.75"},
           {"local l = wz.misc.Location(LOC) l.Angle = math.pi / 2 local p = l.GetAbsPos(wz.misc.FloatVector(1, 0)) "
            "return tostring(NEAR(p.X, 15)) .. tostring(NEAR(p.Y, 15))",
            "truetrue"},
           {"local l = wz.misc.Location(LOC) l.Contour.Point(0).Y = 1 return V(l.Contour.Point(0))", "-5,1"},
           // A trapezoid (corners 0-1 and 3-2 parallel, the sides not): the coordinate is found.
           {"local t = wz.misc.Location(wz.misc.Poly4FromPoints(wz.misc.FloatVector(0, 0), wz.misc.FloatVector(10, 0), "
            "wz.misc.FloatVector(8, 10), wz.misc.FloatVector(2, 10))) local uv = t.GetPolyPos(wz.misc.FloatVector(5, 5)) "
            "return tostring(NEAR(uv.X, 0.5)) .. tostring(NEAR(uv.Y, 0.5))",
            "truetrue"},
           // A Poly4 converts implicitly into a Location.
           {"return wz.misc.Location(LOC).Pos == wz.misc.Location(RECT).Pos", "true"},
           {"local l = wz.misc.Location() l.Contour = RECT l.Pos = wz.misc.IntVector(1, 2) return P(l.Contour) .. V(l.Pos)",
            "0,0 10,0 10,20 0,201,2"},
       }},
      {"wz.misc.BoolFloatPair",
       {
           {"local p = wz.misc.BoolFloatPair() return tostring(p.first) .. p.second", "false0"},
           {"local p = wz.misc.BoolFloatPair() p.first = true p.second = 2.5 return tostring(p.first) .. p.second",
            "true2.5"},
       }},
      {"wz.misc",
       {
           {"return wz.misc.CalculateFloatVectorModule(wz.misc.FloatVector(3, 4))", "5"},
           {"return P(wz.misc.Poly4FromRect(wz.misc.FloatRect(0, 0, 10, 20)))", "0,0 10,0 10,20 0,20"},
           {"return P(wz.misc.Poly4FromPoints(wz.misc.FloatVector(1, 2), wz.misc.FloatVector(3, 4), "
            "wz.misc.FloatVector(5, 6), wz.misc.IntVector(7, 8)))",
            "1,2 3,4 5,6 7,8"},
           {"return M(wz.misc.MatrixIdentity())", "1,0,0,0,1,0,0,0,1"},
           {"local v = wz.misc.FloatVector(1, 0) * wz.misc.MatrixRotation(1.5707964) return tostring(NEAR(v.X, 0)) "
            ".. tostring(NEAR(v.Y, 1))",
            "truetrue"},
           {"local v = wz.misc.FloatVector(3, 4) * wz.misc.MatrixRotation(1, 3, 4) return tostring(NEAR(v.X, 3)) .. "
            "tostring(NEAR(v.Y, 4))",
            "truetrue"},
           {"return M(wz.misc.MatrixTranslation(5, 6))", "1,0,0,0,1,0,5,6,1"},
           {"return M(wz.misc.MatrixScale(2, 4))", "2,0,0,0,4,0,0,0,1"},
           {"return wz.misc.MatrixInvert(wz.misc.MatrixScale(2, 4)) == wz.misc.MatrixScale(0.5, 0.25)", "true"},
           {"return V(wz.misc.GetOrthogonalPos(wz.misc.FloatVector(0, 0), wz.misc.FloatVector(10, 10), "
            "wz.misc.FloatVector(10, 0)))",
            "5,5"},
           {"return V(wz.misc.GetOrthogonalPos(wz.misc.FloatVector(2, 0), wz.misc.FloatVector(2, 10), "
            "wz.misc.FloatVector(7, 3)))",
            "2,3"},
           {"local o = wz.misc.FloatVector(9, 9) local ok = wz.misc.GetLinesIntersect(wz.misc.FloatVector(3, 0), "
            "wz.misc.FloatVector(3, 10), wz.misc.FloatVector(0, 4), wz.misc.FloatVector(10, 4), o) "
            "return tostring(ok) .. V(o)",
            "true3,4"},
           {"local o = wz.misc.FloatVector(9, 9) local a = wz.misc.GetLinesIntersect(wz.misc.FloatVector(0, 0), "
            "wz.misc.FloatVector(1, 1), wz.misc.FloatVector(0, 1), wz.misc.FloatVector(1, 2), o) "
            "local b = wz.misc.GetLinesIntersect(wz.misc.FloatVector(0, 0), wz.misc.FloatVector(0, 1), "
            "wz.misc.FloatVector(2, 0), wz.misc.FloatVector(2, 1), o) "
            "local c = wz.misc.GetLinesIntersect(wz.misc.FloatVector(0, 0), wz.misc.FloatVector(1, 0), "
            "wz.misc.FloatVector(0, 2), wz.misc.FloatVector(1, 2), o) return tostring(a or b or c) .. V(o)",
            "false9,9"},
           // The fifth argument receives the point: a const one is refused.
           {"return wz.misc.GetLinesIntersect(wz.misc.FloatVector(3, 0), wz.misc.FloatVector(3, 10), "
            "wz.misc.FloatVector(0, 4), wz.misc.FloatVector(10, 4), T.ConstLocation().Pos)",
            "nil", "GetLinesIntersect"},
           {"local s, e, c1, c2 = wz.misc.FloatVector(0, 0), wz.misc.FloatVector(8, 0), wz.misc.FloatVector(0, 8), "
            "wz.misc.FloatVector(8, 8) return V(wz.misc.GetBezierPos(s, e, c1, c2, 0)) .. ' ' .. "
            "V(wz.misc.GetBezierPos(s, e, c1, c2, 1)) .. ' ' .. V(wz.misc.GetBezierPos(s, e, c1, c2, 0.5))",
            "0,0 8,0 4,6"},
           {"local o = wz.misc.FloatVector(0, 0) local a = wz.misc.GetAngle(o, wz.misc.FloatVector(1, 0), "
            "wz.misc.FloatVector(0, 1)) local b = wz.misc.GetAngle(o, wz.misc.FloatVector(0, 1), "
            "wz.misc.FloatVector(1, 0)) return tostring(a.first) .. tostring(NEAR(a.second, -math.pi / 2)) .. "
            "tostring(b.first) .. tostring(NEAR(b.second, math.pi / 2))",
            "truetruetruetrue"},
           {"local v = wz.misc.FloatVector(2, 2) local p = wz.misc.GetAngle(v, v, wz.misc.FloatVector(0, 1)) "
            "local q = wz.misc.GetAngle(v, wz.misc.FloatVector(5, 1), wz.misc.FloatVector(5, 1)) "
            "return tostring(p.first) .. p.second .. tostring(q.first) .. q.second",
            "false0true0"},
       }},
  };
}

std::vector<BindingGroup> ObjectRows() {
  return {
      {"wz.misc.ProxySettings",
       {
           {"local p = wz.misc.ProxySettings() return tostring(p.Enable) .. '|' .. T_(p.Host).c_str() .. '|' .. p.Port",
            "false||80"},
           {"local p = wz.misc.ProxySettings() p.Port = 8080 p.Host = 'proxy' p.Enable = true "
            "return tostring(p.Enable) .. T_(p.Host).c_str() .. p.Port",
            "trueproxy8080"},
           {"local p = wz.misc.ProxySettings() p.Port = 'x' return p.Port", "80", "can't convert a variable to assign"},
       }},
      {"wz.misc.CFileWatcher",
       {
           {"local w = wz.misc.CFileWatcher(false, 0) local a = w.WatchFile('abc.txt', false) "
            "local b = w.WatchFile('abc.txt', true) return tostring(a) .. tostring(b) .. tostring(w.IsFilesChanged())",
            "truetruefalse"},
           {"local w = wz.misc.CFileWatcher(false, 0) w.WatchFile('abc.txt', true) local a = w.IsFilesChanged() "
            "local files = w.GetChangedFiles() w.ResetChanges() return tostring(a) .. files.size() .. "
            "T_(files.front()).c_str() .. tostring(w.IsFilesChanged())",
            "true1abc.txtfalse"},
           {"local w = wz.misc.CFileWatcher(false, 0) return w.WatchFile('missing.txt', false)", "false"},
           {"local w = wz.misc.CFileWatcher(true, 1000) w.WatchFile('abc.txt', true) w.ClearWatches(true) "
            "return w.GetChangedFiles().size()",
            "0"},
           {"local w = wz.misc.CFileWatcher(false, 0) getmetatable(w).__gc(w) return w.IsFilesChanged()", "nil",
            "null object"},
           {"return wz.misc.CFileWatcher(1)", "nil", "Can't match constructor"},
       }},
      {"wz.misc.CFileWatcher.FilesT",
       {
           {"local l = wz.misc.CFileWatcher.FilesT() l.push_back('a') l.push_back(_T('b')) "
            "return l.size() .. T_(l.at(1)).c_str() .. T_(l.back()).c_str() .. T_(l.front()).c_str()",
            "2bba"},
           {"local l = wz.misc.CFileWatcher.FilesT(2, 'x') local c = wz.misc.CFileWatcher.FilesT(l) l.clear() "
            "return tostring(l.empty()) .. c.size() .. c.max_size()",
            "true24294967295"},
           {"local l = wz.misc.CFileWatcher.FilesT(3) l.resize(1, 'z') l.pop_back() l.assign(2, 'q') "
            "l.insert(l.begin(), 'p') l.erase(l._end().dec and l.begin()) return l.size() .. T_(l.front()).c_str()",
            "2q"},
           {"local l = wz.misc.CFileWatcher.FilesT(2, 'x') local m = wz.misc.CFileWatcher.FilesT() l.swap(m) "
            "return l.size() .. m.size() .. tostring(m.rbegin() ~= m.rend())",
            "02true"},
           {"return wz.misc.CFileWatcher.FilesT().back()", "nil", "back of an empty container"},
       }},
      {"wz.misc.CFileWatcher.FilesT.iterator",
       {
           {"local l = wz.misc.CFileWatcher.FilesT(3, 'a') local i = l.begin() i.inc() i.dec() local j = i + 2 "
            "j = j - 1 j.value = 'z' return tostring(i == l.begin()) .. tostring(i < j) .. tostring(i <= j) .. "
            "T_(l.at(1)).c_str()",
            "truetruetruez"},
       }},
      {"wz.misc.CFileWatcher.FilesT.reverse_iterator",
       {
           {"local l = wz.misc.CFileWatcher.FilesT(3, 'a') local i = l.rbegin() i.inc() i.dec() local j = i + 2 "
            "j = j - 1 j.value = 'z' return tostring(i == l.rbegin()) .. tostring(i < j) .. tostring(i <= j) .. "
            "T_(l.at(1)).c_str()",
            "truetruetruez"},
       }},
      {"wz.misc.CFileWatcher.FilesT.const_iterator",
       {
           {"local l = T.ConstFiles() local i = l.begin() i.inc() i.dec() local j = i + 2 j = j - 1 "
            "return tostring(i == l.begin()) .. tostring(i < j) .. tostring(i <= j) .. T_(j.value).c_str()",
            "truetruetrueb"},
           {"T.ConstFiles().begin().value = 'x' return T_(T.ConstFiles().front()).c_str()", "a", "no setter"},
       }},
      {"wz.misc.CFileWatcher.FilesT.const_reverse_iterator",
       {
           {"local l = T.ConstFiles() local i = l.rbegin() i.inc() i.dec() local j = i + 2 j = j - 1 "
            "return tostring(i == l.rbegin()) .. tostring(i < j) .. tostring(i <= j) .. T_(j.value).c_str()",
            "truetruetrueb"},
       }},
      {"wz.misc.CStringTable",
       {
           {"local t = wz.misc.CStringTable() return T_(t.GetString(5)).c_str()", "String \"$5\" has not found!"},
           {"local t = wz.misc.CStringTable() t.SetFileName('strings.xml') t.CheckChanges() "
            "return T_(t.FormatByStringsID('Hello $5!')).c_str()",
            "Hello World!"},
           {"return T_(wz.misc.g_StringTable.Instance().FormatByStringsID('$$5')).c_str()", "$5"},
           {"return '[' .. T_(wz.misc.g_StringTable.Instance().FormatByStringsID('$9')).c_str() .. ']'", "[]"},
           {"return T_(wz.misc.g_StringTable.Instance().GetString(42)).c_str()", "String \"$42\" has not found!"},
           {"return wz.misc.g_StringTable.Instance().GetString('x')", "nil", "GetString"},
           // The text is the script's own: a later miss or a new file leaves it as it was.
           {"local t = wz.misc.CStringTable() local s = t.GetString(42) t.GetString(7) return T_(s).c_str()",
            "String \"$42\" has not found!"},
           {"local t = wz.misc.CStringTable() t.SetFileName('strings.xml') local s = t.GetString(5) "
            "t.SetFileName('strings.xml') t = nil collectgarbage() collectgarbage() return T_(s).c_str()",
            "World"},
           {"local t = wz.misc.CStringTable() t.GetString(5).append('x')", "nil", "const"},
       }},
      {"wz.misc.g_StringTable",
       {
           {"local a = wz.misc.g_StringTable.Instance() return T_(a.GetString(5)).c_str()", "World"},
       }},
      {"wz.misc.CLocalString",
       {
           {"return wz.misc.CLocalString('$5').c_str()", "World"},
           {"return '[' .. wz.misc.CLocalString().c_str() .. ']'", "[]"},
           {"return wz.misc.CLocalString(wz.misc.CLocalString(_T('a $5'))).c_str()", "a World"},
           {"return wz.misc.CLocalString(5)", "nil", "Can't match constructor"},
       }},
      {"wz.misc.CRefCountedObj",
       {
           {"return wz.misc.CRefCountedObj()", "nil", "attempt to call field 'CRefCountedObj'"},
       }},
      {"wz.misc.CXmlWriter",
       {
           {"local w = wz.misc.CXmlWriter(false) wz.misc.CXmlElement(w, 'root').Flush() w.SaveToFile('x1.xml') "
            "return HEX('x1.xml')",
            "3C726F6F74202F3E0D0A"},
           {"local w = wz.misc.CXmlWriter() w.SaveToFile('x2.xml') return HEX('x2.xml'):sub(1, 10)", "3C3F786D6C"},
           {"local w = wz.misc.CXmlWriter(false, true) w.Write('abcdef', 2) w.Write('xyz', -1) w.Write('q', 99) "
            "w.Write('<&>') w.SaveToFile('x3.xml') return HEX('x3.xml')",
            "616278797A71266C743B26616D703B2667743B"},
           {"local w = wz.misc.CXmlWriter(false) w.Write(nil, 3) w.SaveToFile('x4.xml') return HEX('x4.xml')", ""},
           {"return wz.misc.CXmlWriter('no')", "nil", "Can't match constructor"},
       }},
      {"wz.misc.CXmlElement",
       {
           {"local w = wz.misc.CXmlWriter(false) local e = wz.misc.CXmlElement(w, 'Clip') e.Attr('id', 'x') "
            "local c = wz.misc.CXmlElement(e, 'image') c.Attr('i_id', 'a') c.Flush() e.Flush() e.Flush() "
            "w.SaveToFile('e1.xml') local f = io.open('e1.xml', 'rb') local s = f:read('*a') f:close() return s",
            "<Clip id=\"x\" >\r\n<image i_id=\"a\" />\r\n</Clip>\r\n"},
           // A value that needs escaping cannot break the document.
           {"local w = wz.misc.CXmlWriter(false) local e = wz.misc.CXmlElement(w, 'a') e.Attr('v', 'say \"hi\" & <go>') "
            "e.Flush() w.SaveToFile('e2.xml') local f = io.open('e2.xml', 'rb') local s = f:read('*a') f:close() "
            "return s",
            "<a v=\"say &quot;hi&quot; &amp; &lt;go&gt;\" />\r\n"},
           // The element keeps its own copy of a name the script has dropped.
           {"local w = wz.misc.CXmlWriter(false) local e = wz.misc.CXmlElement(w, string.rep('n', 3) .. 'ame') "
            "wz.misc.CXmlElement(e, 'c').Flush() collectgarbage() collectgarbage() e.Flush() w.SaveToFile('e3.xml') "
            "local f = io.open('e3.xml', 'rb') local s = f:read('*a') f:close() return s",
            "<nnname >\r\n<c />\r\n</nnname>\r\n"},
           // Names that are not XML names are left out, with what belongs to them.
           {"local w = wz.misc.CXmlWriter(false) local e = wz.misc.CXmlElement(w, 'r') "
            "for _, n in ipairs({'', '1a', 'a b', 'a\\\"b', '<', 'a>', 'a&b', 'a/b', 'a=b', 'ok'}) do "
            "e.Attr(n, 'v') local c = wz.misc.CXmlElement(e, n) c.Attr('k', 'v') wz.misc.CXmlElement(c, 'in').Flush() "
            "c.Flush() end e.Flush() w.SaveToFile('e4.xml') local f = io.open('e4.xml', 'rb') local s = f:read('*a') "
            "f:close() return s",
            "<r ok=\"v\" >\r\n<ok k=\"v\" >\r\n<in />\r\n</ok>\r\n</r>\r\n"},
           {"local w = wz.misc.CXmlWriter(false) local e = wz.misc.CXmlElement(w, 'two words') e.Attr('k', 'v') "
            "wz.misc.CXmlElement(e, 'c').Flush() e.Flush() w.SaveToFile('e5.xml') return HEX('e5.xml')",
            ""},
           // The writer is never a temporary made from a boolean.
           {"return wz.misc.CXmlElement(true, 'x')", "nil", "Can't match constructor"},
           {"return wz.misc.CXmlElement(nil, 'x')", "nil", "Can't match constructor"},
           // A writer destroyed under a live element: every call of the element is refused.
           {"local w = wz.misc.CXmlWriter(false) local e = wz.misc.CXmlElement(w, 'a') getmetatable(w).__gc(w) "
            "e.Flush()",
            "nil", "has been destroyed"},
           {"local w = wz.misc.CXmlWriter(false) local e = wz.misc.CXmlElement(w, 'a') getmetatable(w).__gc(w) "
            "e.Attr('k', 'v')",
            "nil", "has been destroyed"},
           {"local w = wz.misc.CXmlWriter(false) local e = wz.misc.CXmlElement(w, 'a') getmetatable(w).__gc(w) "
            "wz.misc.CXmlElement(e, 'child')",
            "nil", "has been destroyed"},
       }},
  };
}

std::vector<BindingGroup> AllRows() {
  std::vector<BindingGroup> all;
  for (auto rows : {GlobalRows(), FunctionRows(), GeometryRows(), ObjectRows()}) {
    all.insert(all.end(), rows.begin(), rows.end());
  }
  return all;
}

TEST_F(MiscTable, EveryRowGivesItsValueAndReport) { ExpectRows(AllRows()); }

TEST_F(MiscTable, EveryBoundNameHasARow) {
  // The clip tables of wz.misc.anim have a test of their own.
  const std::set<std::string> anim = {"wz.misc.anim"};
  ExpectEveryNameCovered("wz.misc", AllRows(), anim);
  ExpectEveryNameCovered("_T", AllRows());
  ExpectEveryNameCovered("T_", AllRows());
  // A name without a row fails, in a nested table and for a global function.
  std::vector<BindingGroup> partial = AllRows();
  for (BindingGroup& group : partial) {
    if (group.path == "wz.misc.g_StringTable" || group.path.empty()) group.rows.clear();
  }
  EXPECT_NONFATAL_FAILURE(ExpectEveryNameCovered("wz.misc", partial, anim), "no row names wz.misc.g_StringTable.Instance");
  EXPECT_NONFATAL_FAILURE(ExpectEveryNameCovered("_T", partial), "no row names _T");
}

// Every method of every class, and every function, with a hostile value in each position: a
// wrong type, nil, a const object, another class and destroyed objects.
TEST_F(MiscTable, HostileArgumentsNeverBreakTheHost) {
  ASSERT_TRUE(Run("DEADW = wz.misc.CXmlWriter(false) getmetatable(DEADW).__gc(DEADW) "
                  "DEADWATCH = wz.misc.CFileWatcher(false, 0) getmetatable(DEADWATCH).__gc(DEADWATCH) "
                  "ORPHAN = wz.misc.CXmlElement(wz.misc.CXmlWriter(false), 'orphan') collectgarbage() collectgarbage()"));
  const std::vector<std::string> hostile = {"'text'", "nil", "true", "T.ConstLocation()", "T.ConstFiles()",
                                            "wz.misc.FloatVector(1, 2)", "DEADW", "DEADWATCH", "ORPHAN"};
  const struct {
    const char* path;
    const char* make;
  } classes[] = {
      {"wz.misc.FloatVector", "wz.misc.FloatVector(1, 2)"},
      {"wz.misc.IntVector", "wz.misc.IntVector(1, 2)"},
      {"wz.misc.FloatRect", "wz.misc.FloatRect(0, 0, 1, 1)"},
      {"wz.misc.IntRect", "wz.misc.IntRect(0, 0, 1, 1)"},
      {"wz.misc.Poly4", "wz.misc.Poly4()"},
      {"wz.misc.FloatMatrix", "wz.misc.MatrixIdentity()"},
      {"wz.misc.Location", "wz.misc.Location()"},
      {"wz.misc.CFileWatcher", "wz.misc.CFileWatcher(false, 0)"},
      {"wz.misc.CFileWatcher.FilesT", "wz.misc.CFileWatcher.FilesT(2, 'a')"},
      {"wz.misc.CStringTable", "wz.misc.CStringTable()"},
      {"wz.misc.CLocalString", "wz.misc.CLocalString('$5')"},
      {"wz.misc.CXmlWriter", "wz.misc.CXmlWriter(false)"},
      {"wz.misc.CXmlElement", "wz.misc.CXmlElement(KEEPW, 'e')"},
  };
  ASSERT_TRUE(Run("KEEPW = wz.misc.CXmlWriter(false)"));
  for (const auto& c : classes) {
    EXPECT_GT(SweepHostileArguments(c.path, c.make, hostile), 0) << c.path;
    ASSERT_TRUE(Run("collectgarbage() collectgarbage()"));
  }
  // The destroyed objects themselves refuse every method.
  for (const char* dead : {"DEADW", "DEADWATCH", "ORPHAN"}) {
    for (const std::string& method : MethodNames(dead == std::string("DEADWATCH") ? "wz.misc.CFileWatcher"
                                                 : dead == std::string("DEADW")   ? "wz.misc.CXmlWriter"
                                                                                  : "wz.misc.CXmlElement")) {
      SCOPED_TRACE(std::string(dead) + "." + method);
      Run(std::string(dead) + "." + method + "('a', 1)");
      Run(std::string(dead) + "." + method + "()");
      TakeReports();
      EXPECT_EQ(Eval("return 1 + 1"), "2");
    }
  }
  const char* functions[] = {"_T", "T_", "wz.misc.StringCompare", "wz.misc.BitwiseOr", "wz.misc.BitwiseAnd",
                             "wz.misc.BitwiseXor", "wz.misc.WriteFile", "wz.misc.ShDeleteFile", "wz.misc.AppendPath",
                             "wz.misc.CheckExistPath", "wz.misc.CalcFileCRC", "wz.misc.SetNamedFullAccess",
                             "wz.misc.Compress", "wz.misc.Uncompress", "wz.misc.SetCurrentDirectory",
                             "wz.misc.GetCurrentDirectory", "wz.misc.ShowColorDialog", "wz.misc.GetProxySettings",
                             "wz.misc.CalculateFloatVectorModule", "wz.misc.Poly4FromRect", "wz.misc.Poly4FromPoints",
                             "wz.misc.MatrixIdentity", "wz.misc.MatrixRotation", "wz.misc.MatrixTranslation",
                             "wz.misc.MatrixScale", "wz.misc.MatrixInvert", "wz.misc.MessageBox",
                             "wz.misc.GetOrthogonalPos", "wz.misc.GetLinesIntersect", "wz.misc.GetBezierPos",
                             "wz.misc.GetAngle", "wz.misc.g_StringTable.Instance"};
  int calls = 0;
  for (const char* function : functions) {
    for (int arity = 1; arity <= 5; ++arity) {
      for (int position = 0; position < arity; ++position) {
        for (const std::string& value : hostile) {
          std::string args;
          for (int i = 0; i < arity; ++i) args += (i ? ", " : "") + (i == position ? value : std::string("0"));
          const std::string code = std::string(function) + "(" + args + ")";
          SCOPED_TRACE(code);
          Run(code);
          ++calls;
          TakeReports();
          EXPECT_EQ(Eval("return 1 + 1"), "2");
          EXPECT_TRUE(TakeReports().empty());
        }
      }
    }
  }
  EXPECT_GT(calls, 1000);
}

// The box goes to the window layer with the caption as its title; the icon bits choose its kind.
TEST_F(MiscTable, MessageBoxShowsTheWindowLayersBox) {
  wz::window::SetMessageBoxRecording(true);
  wz::window::TakeRecordedMessageBoxes();
  ASSERT_TRUE(Run("wz.misc.MessageBox('text', 'caption', 0) wz.misc.MessageBox('careful', 'w', 48) "
                  "wz.misc.MessageBox('bad', 'e', 16) wz.misc.MessageBox(nil, nil, 4294967295)"));
  const std::vector<wz::window::RecordedMessageBox> boxes = wz::window::TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].title, L"caption");
  EXPECT_EQ(boxes[0].text, L"text");
  EXPECT_EQ(boxes[0].kind, wz::window::MessageBoxKind::Information);
  EXPECT_EQ(boxes[1].kind, wz::window::MessageBoxKind::Warning);
  EXPECT_EQ(boxes[2].kind, wz::window::MessageBoxKind::Error);
  EXPECT_EQ(boxes[3].text, L"");
  EXPECT_TRUE(TakeReports().empty());
}

// The user's proxy comes from the environment: only an http entry qualifies, and the port stays
// as it was when the entry names none.
TEST_F(MiscTable, ProxySettingsFromTheEnvironment) {
  ScopedEnv upperHttps("HTTPS_PROXY", nullptr);
  ScopedEnv noProxy("no_proxy", nullptr);
  ScopedEnv upperNoProxy("NO_PROXY", nullptr);
  const struct {
    const char* http;
    const char* https;
    const char* expected;
  } cases[] = {
      {"http://b:8080/", "http://a:21", "true|b|8080"},
      {"c", nullptr, "true|c|80"},
      {nullptr, "http://s:443", "false||80"},
      {nullptr, nullptr, "false||80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedEnv http("http_proxy", c.http);
    ScopedEnv https("https_proxy", c.https);
    EXPECT_EQ(Eval("local p = wz.misc.ProxySettings() local found = wz.misc.GetProxySettings(p) "
                   "return tostring(found) .. '|' .. T_(p.Host).c_str() .. '|' .. p.Port"),
              c.expected);
  }
  EXPECT_TRUE(TakeReports().empty());
}

// With watching off for the process a watcher takes no file.
TEST_F(MiscTable, WatchingSwitchedOff) {
  const bool was = wz::misc::CFileWatcher::IsWatchDisabled();
  wz::misc::CFileWatcher::SetWatchDisabled(true);
  EXPECT_EQ(Eval("local w = wz.misc.CFileWatcher(false, 0) local a = w.WatchFile('abc.txt', true) "
                 "return tostring(a) .. w.GetChangedFiles().size() .. tostring(w.IsFilesChanged())"),
            "false0false");
  wz::misc::CFileWatcher::SetWatchDisabled(was);
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(MiscTable, SaveToFileThatCannotOpenIsLogged) {
  ASSERT_TRUE(log.IsActive());
  EXPECT_EQ(Eval("local w = wz.misc.CXmlWriter() return w.SaveToFile('nofolder/x.xml')"), "nil");
  EXPECT_TRUE(log.Contains(L"misc", 20, L"Cannot open file to save (\"nofolder/x.xml\")"));
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(MiscTable, NamesThatAreNotXmlNamesAreLogged) {
  ASSERT_TRUE(log.IsActive());
  ASSERT_TRUE(Run("local w = wz.misc.CXmlWriter(false) local e = wz.misc.CXmlElement(w, 'r') e.Attr('a b', 'v') "
                  "wz.misc.CXmlElement(e, '<x>').Flush() e.Flush()"));
  EXPECT_TRUE(log.Contains(L"misc", 30, L"Not an XML name, attribute not written (\"a b\")"));
  EXPECT_TRUE(log.Contains(L"misc", 30, L"Not an XML name, element not written (\"<x>\")"));
  EXPECT_TRUE(TakeReports().empty());
}

// The converters under the globals: UTF-8 is the code page.
TEST(MiscAdapters, TextConversions) {
  EXPECT_EQ(wz::bindings::NarrowToWide("\xC3\xA9"), L"\u00E9");
  EXPECT_EQ(wz::bindings::WideToNarrow(wz::bindings::NarrowToWide("\xE9")), "\xE9");
  EXPECT_EQ(wz::bindings::WideToNarrow(L"\u4E2D"), "\xE4\xB8\xAD");
  EXPECT_EQ(wz::bindings::NarrowTextToWide(nullptr), L"");
}

// A window host whose nested loop runs a script of pointer events against the open dialog.
class DrivingHost : public wz::gui::IGuiHost {
 public:
  DrivingHost() : main(new wz::gui::CBaseWindow(L"main")) { main->SetSize(800, 600); }
  void RunNestedLoop() override {
    ++loops;
    auto* dialog = dynamic_cast<wz::gui::CColorDialog*>(main->GetChildWindow());
    ASSERT_NE(dialog, nullptr);
    origin = dialog->GetOffset();
    if (drive) drive(*dialog);
  }
  void LeaveLoop() override { ++left; }
  wz::gui::CBaseWindow* GetMainWindow() const override { return main.get(); }

  // A left press and release at a point of the dialog, through the main window.
  void Click(const wz::misc::Rect<float>& part, float dx = -1) {
    const wz::misc::Vector<int> at(static_cast<int>(origin.X + part.X + (dx < 0 ? part.Width / 2 : dx)),
                                   static_cast<int>(origin.Y + part.Y + part.Height / 2));
    main->OnMouseDown(at, wz::gui::CBaseWidget::LeftButton, 0, false);
    main->OnMouseUp(at, wz::gui::CBaseWidget::LeftButton, 0, false);
    main->OnMouseUp(at, wz::gui::CBaseWidget::LeftButton, 0, true);
  }
  // A drag along a channel from one x to another, ending outside the dialog.
  void Drag(const wz::misc::Rect<float>& part, float fromX, float toX) {
    const int y = static_cast<int>(origin.Y + part.Y + part.Height / 2);
    main->OnMouseDown({static_cast<int>(origin.X + part.X + fromX), y}, wz::gui::CBaseWidget::LeftButton, 0, false);
    const wz::misc::Vector<int> to(static_cast<int>(origin.X + part.X + toX), y);
    main->OnMouseMove(to, 0, true);
    main->OnMouseUp(to, wz::gui::CBaseWidget::LeftButton, 0, true);
  }

  wz::gui::CBaseWindowPtrT main;
  std::function<void(wz::gui::CColorDialog&)> drive;
  wz::misc::Vector<float> origin;
  int loops = 0;
  int left = 0;
};

class ColorChooser : public MiscTable {
 protected:
  void SetUp() override {
    MiscTable::SetUp();
    wz::gui::SetGuiHost(&host);
  }
  void TearDown() override {
    wz::gui::SetGuiHost(nullptr);
    MiscTable::TearDown();
  }
  std::string Choose() {
    return Eval("local c = wz.misc.ShowColorDialog(wz.graphics.Color(77, 10, 20, 30)) return c.Red .. ',' .. c.Green .. "
                "',' .. c.Blue .. ',' .. c.Alpha");
  }
  DrivingHost host;
};

using wz::gui::CColorDialog;

// Confirmed: the sliders' colour with the argument's alpha; cancelled: the argument.
TEST_F(ColorChooser, OkGivesTheSlidersColourCancelGivesTheArgument) {
  host.drive = [this](CColorDialog& d) {
    EXPECT_EQ(d.GetChannel(0), 10);
    EXPECT_EQ(d.GetChannel(2), 30);
    host.Click(CColorDialog::ChannelRect(0), CColorDialog::ChannelRect(0).Width - 1);
    host.Click(CColorDialog::ChannelRect(1), 1);
    host.Drag(CColorDialog::ChannelRect(2), 2, 100);
    host.Click(CColorDialog::OkRect());
  };
  EXPECT_EQ(Choose(), "255,0,128,77");
  host.drive = [this](CColorDialog& d) {
    host.Drag(CColorDialog::ChannelRect(0), 10, 900);  // beyond the track: 255
    EXPECT_EQ(d.GetChannel(0), 255);
    host.Click(CColorDialog::CancelRect());
  };
  EXPECT_EQ(Choose(), "10,20,30,77");
  EXPECT_EQ(host.loops, 2);
  EXPECT_EQ(host.left, 2);
  // The dialog is gone from the window tree.
  EXPECT_EQ(host.main->GetChildWindow(), nullptr);
  EXPECT_TRUE(TakeReports().empty());
}

// The 16 custom colours start black and live as long as the process: one added in a dialog is
// there to pick in the next.
TEST_F(ColorChooser, CustomColoursOutliveTheDialog) {
  const auto& custom = CColorDialog::GetCustomColors();
  ASSERT_EQ(custom.size(), 16u);
  for (std::size_t i = 1; i < custom.size(); ++i) EXPECT_EQ(custom[i].GetPacked(), 0xFF000000u) << i;
  host.drive = [this](CColorDialog& d) {
    d.SetChannel(0, 1);
    d.SetChannel(1, 2);
    d.SetChannel(2, 3);
    host.Click(CColorDialog::AddRect());
    host.Click(CColorDialog::CancelRect());
  };
  EXPECT_EQ(Choose(), "10,20,30,77");
  host.drive = [this](CColorDialog& d) {
    host.Click(CColorDialog::CustomRect(0));
    EXPECT_EQ(d.GetChannel(1), 2);
    host.Click(CColorDialog::OkRect());
  };
  EXPECT_EQ(Choose(), "1,2,3,77");
  EXPECT_TRUE(TakeReports().empty());
}

// Without a window to show it over, the colour comes back as it was and the log says why.
TEST_F(MiscTable, ColourChooserWithoutAWindow) {
  wz::gui::SetGuiHost(nullptr);
  EXPECT_EQ(wz::gui::ShowColorDialog(Color(1, 2, 3, 4)).GetPacked(), Color(1, 2, 3, 4).GetPacked());
  EXPECT_TRUE(log.Contains(L"gui", 30, L"ShowColorDialog: no window to show the colour chooser over"));
}

}  // namespace
}  // namespace wz::test
