// Game code written as script source: the player's own compiler and bytecode generator turn it
// into instruction words inside this process, and the words' process-local operands become the
// symbolic uses the game writer links at layout:
//   - a variable operand becomes a use of the variable's name (the operand keeps its top three
//     bits: immediate instance, instance-id offset, no index);
//   - a call becomes a use of the function's name: a built-in by its registry name, a script
//     by its name in the list handed in (index i = script i of the game file's script chunk);
//   - a call of a package function becomes a use of its name, which the loader finds among
//     the game file's extension packages;
//   - a push.s operand becomes a string of the string chunk with the same text.
// The loader's fix-ups then give the operands the ids of the running player.
#pragma once
#include <string>
#include <vector>

#include "writer/Assembler.h"
#include "writer/ExtensionChunk.h"
#include "writer/ResourceNames.h"

namespace tavw {

// Registers the built-in constants, variables and function families the way the player's
// start-up does, once per process, so names resolve here exactly as in the player: the
// variables are the player's whole registry, so a name the player keeps for a built-in cannot
// be declared a local here either. The built-in variable table is rebuilt from its registrars:
// a variable added directly with Variable_BuiltIn_Add before this runs is gone afterwards.
// Names the player only learns from the game file are handed to CompileScript: resources,
// extension functions.
void ScriptCode_Prepare();

// Compiles source as a program: *out becomes the generated words with their variable,
// function and string uses marked. scripts names the game's scripts in
// script-chunk order; calls to any other name must be built-ins. False with the compiler's
// message in *error when the source does not compile (or uses what a game file cannot carry).
// The game's user constants (name, value text), when given, are known to the source as they
// are to code the player compiles; they are forgotten again afterwards. extensions are the
// package functions the game file carries: calls to them become extension calls by name.
// resources, when given, are the game's resource names: the source reads them as their indices,
// as it does in the player (without them a resource name is an unset variable). pairs, when
// given, receive the debug pairs (code offset, position in source), one per statement.
// firstLine is the line source's first line stands at (in the description): the compiler's
// message counts lines from there, and *errorLine, when given, becomes the line at fault (0
// when the message names none).
bool CompileScript(const std::string& source, const std::vector<std::string>& scripts, Asm* out, std::string* error,
                   const std::vector<std::pair<std::string, std::string>>* constants = nullptr,
                   const std::vector<ExtensionName>& extensions = {}, const ResourceNames* resources = nullptr,
                   std::vector<std::pair<int32_t, int32_t>>* pairs = nullptr, int32_t firstLine = 1,
                   int32_t* errorLine = nullptr);

// The globalvar declarations of one game's source. The player compiles every piece of a game's
// source before any of it runs, and a name that any piece declares global is global in every
// piece that names it plainly, whatever the order of the pieces. While this lives CompileScript
// gathers the declarations of this game's pieces only (the process's own come back afterwards);
// once every piece is compiled, Settle gives each piece's plain names the scope that the whole
// game's declarations give them. Nothing else the compiler writes depends on declarations, so
// settling the compiled words is the same as compiling every piece again.
class ScriptDeclarations {
public:
    ScriptDeclarations();
    ~ScriptDeclarations();
    ScriptDeclarations(const ScriptDeclarations&) = delete;
    ScriptDeclarations& operator=(const ScriptDeclarations&) = delete;
    // Makes code's plain uses of names declared global (by any piece compiled so far) global.
    void Settle(Asm* code) const;

private:
    uint8_t* previous_;
    int32_t previousCount_;
};

}  // namespace tavw
