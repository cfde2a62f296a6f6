// The words that the library and the privileged helper have agreed on.
#pragma once

namespace CORVANE_KIVO::helper_protocol {

// A machine path.
inline constexpr char kSocketPath[] = "/tmp/com.corvane.kivo7_0.fileoperationserver";

// The stand-in helper's record of what it placed for accounts other than the superuser: a database file of its own
// beside the system database, with the table Tb_HelperPlacedPath, which only the helper writes.
inline constexpr char kPlacedRecordFile[] = "HelperPlaced.db";

// Call names.
inline constexpr char kRenameFile[] = "renameFile";
inline constexpr char kCopyFile[] = "CopyFile";
inline constexpr char kDeleteFile[] = "DeleteFile";
inline constexpr char kCreateDirectory[] = "CreateDirectory";
inline constexpr char kExist[] = "Exist";
inline constexpr char kIsFile[] = "IsFile";
inline constexpr char kIsDirectory[] = "IsDirectory";
inline constexpr char kIsLink[] = "IsLink";
inline constexpr char kAddExecPermission[] = "addExecPermission";
inline constexpr char kGrantFullAccess[] = "grantFullAccessToAll";
inline constexpr char kDirectoryIsEmpty[] = "directoryIsEmpty";
inline constexpr char kWriteToDB[] = "WriteToDB";
inline constexpr char kChangeOwner[] = "ChangeOwner";
inline constexpr char kTestConnection[] = "TestConnection";
inline constexpr char kQuitServer[] = "QuitServer";

// A call of our own, which the product's own helper does not serve. A helper that serves such calls names them in the
// map with which it greets each connection, under kFurtherCalls as a list of texts; the library sends one to no other
// helper, and does the same work there with the calls above.
inline constexpr char kCopyFiles[] = "CopyFiles";
// Another: one part of a batch of records for the system database, under kJson as WriteToDB has it, all of whose parts
// the helper applies in one transaction that the last part commits. A part that fails, an abort, and the end of the
// connection that the parts came on roll back all that the batch applied.
inline constexpr char kWriteToDBPart[] = "WriteToDBPart";
// Another: the account's own folder under kSourcePath, which it no longer needs, becomes the new folder
// kDestinationPath whole, with the folders and files that kJson names and nothing else: an object with the paths below
// the folder under kTreeFolders (folders before what they hold) and kTreeFiles, and under kFileMode the mode of every
// file. Until it is whole it lies in the destination's folder under the plain name kStageName. The helper makes it all
// its own, or answers no and leaves the folder where and as it was.
inline constexpr char kPlaceTree[] = "PlaceTree";
inline constexpr char kStageName[] = "stage";
inline constexpr char kTreeFolders[] = "folders";
inline constexpr char kTreeFiles[] = "files";
inline constexpr char kFurtherCalls[] = "further-calls";

// The keys of a request's parameters.
inline constexpr char kSourcePath[] = "srcPath";
inline constexpr char kDestinationPath[] = "destPath";
inline constexpr char kForceDelete[] = "forceDelete";
inline constexpr char kRecurse[] = "recurse";
inline constexpr char kJson[] = "json";
// Of CopyFiles: whether the destination folder is made first, and under kJson the files, an array of objects with
// their plain names and their modes, and true under kFileMoved where the account no longer needs its file, so that the
// file itself may become the copy.
inline constexpr char kMakesFolder[] = "makeFolder";
inline constexpr char kFileName[] = "name";
inline constexpr char kFileMode[] = "mode";
inline constexpr char kFileMoved[] = "moved";
// Of WriteToDBPart: the part's number from 0 as a text, and whether it is the last one, or one that drops the batch.
inline constexpr char kPart[] = "part";
inline constexpr char kLastPart[] = "last";
inline constexpr char kAbort[] = "abort";
inline constexpr char kHash[] = "hash";
// Of CopyFiles and PlaceTree, where the library acts for one of the account's extensions: its name, under which the
// helper records what it placed. No call that every helper serves carries it: the product's helper digests the hash
// over the keys that it knows, and what those calls place the helper records under no extension's name.
inline constexpr char kExtensionName[] = "extension";

// The key of the helper's answer, a number that is negative for a failure or a no.
inline constexpr char kResults[] = "results";

}  // namespace CORVANE_KIVO::helper_protocol
