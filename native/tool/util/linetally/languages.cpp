#include "languages.hpp"

namespace linetally {

// No two names differ only in letter case, so a case-blind match finds at most one.
const std::array<std::string_view, 242> kClocLanguages = {
    "ABAP", "ActionScript", "Ada", "ADSO/IDSM", "Agda", "AMPLE", "Ant", "ANTLR Grammar", "Apex Trigger",
    "Arduino Sketch", "AsciiDoc", "ASP", "ASP.NET", "AspectJ", "Assembly", "AutoHotkey", "awk", "Blade",
    "Bourne Again Shell", "Bourne Shell", "BrightScript", "builder", "C", "C Shell", "C#", "C++",
    "C/C++ Header", "CCS", "Chapel", "Clean", "Clojure", "ClojureC", "ClojureScript", "CMake", "COBOL",
    "CoffeeScript", "ColdFusion", "ColdFusion CFScript", "Coq", "Crystal", "CSON", "CSS", "Cucumber", "CUDA",
    "Cython", "D", "DAL", "Dart", "diff", "DITA", "DOORS Extension Language", "DOS Batch", "Drools", "DTD",
    "dtrace", "ECPP", "EEx", "EJS", "Elixir", "Elm", "Embedded Crystal", "ERB", "Erlang", "Expect", "F#",
    "F# Script", "Fish Shell", "Focus", "Forth", "Fortran 77", "Fortran 90", "Fortran 95",
    "Freemarker Template", "GDScript", "Gencat NLS", "Glade", "GLSL", "Go", "Gradle", "Grails", "GraphQL",
    "Groovy", "Haml", "Handlebars", "Harbour", "Haskell", "Haxe", "HCL", "HLSL", "Hoon", "HTML", "IDL",
    "Idris", "Igor Pro", "INI", "InstallShield", "IPython Notebook", "Java", "JavaScript",
    "JavaServer Faces", "JCL", "JSON", "JSON5", "JSP", "JSX", "Julia", "Kermit", "Korn Shell", "Kotlin",
    "Lean", "LESS", "lex", "LFE", "liquid", "Lisp", "Literate Idris", "LiveLink OScript", "Logtalk", "Lua",
    "m4", "make", "Mako", "Markdown", "Mathematica", "MATLAB", "Maven", "Modula3", "MSBuild script", "MUMPS",
    "Mustache", "MXML", "NAnt script", "NASTRAN DMAP", "Nemerle", "Nim", "Nix", "Objective C",
    "Objective C++", "OCaml", "OpenCL", "Oracle Forms", "Oracle PL/SQL", "Oracle Reports", "Pascal",
    "Pascal/Puppet", "Patran Command Language", "Perl", "PHP", "PHP/Pascal", "Pig Latin", "PL/I", "PL/M",
    "PO File", "PowerBuilder", "PowerShell", "ProGuard", "Prolog", "Protocol Buffers", "Pug", "PureScript",
    "Python", "QML", "Qt", "Qt Linguist", "Qt Project", "R", "Racket", "RAML", "RapydScript", "Razor",
    "ReasonML", "Rexx", "Rmd", "RobotFramework", "Ruby", "Ruby HTML", "Rust", "SAS", "Sass", "Scala",
    "Scheme", "sed", "SKILL", "SKILL++", "Skylark", "Slice", "Slim", "Smalltalk", "Smarty",
    "Softbridge Basic", "Solidity", "SparForte", "Specman e", "SQL", "SQL Data", "SQL Stored Procedure",
    "Standard ML", "Stata", "Stylus", "Swift", "SWIG", "Tcl/Tk", "Teamcenter met", "Teamcenter mth", "TeX",
    "TITAN Project File Information", "Titanium Style Sheet", "TOML", "TTCN", "Twig", "TypeScript",
    "Unity-Prefab", "Vala", "Vala Header", "Velocity Template Language", "Verilog-SystemVerilog", "VHDL",
    "vim script", "Visual Basic", "Visual Fox Pro", "Visualforce Component", "Visualforce Page",
    "Vuejs Component", "Windows Message File", "Windows Module Definition", "Windows Resource File",
    "WiX include", "WiX source", "WiX string localization", "XAML", "xBase", "xBase Header", "XHTML", "XMI",
    "XML", "XQuery", "XSD", "XSLT", "Xtend", "yacc", "YAML", "zsh"
};

}  // namespace linetally
