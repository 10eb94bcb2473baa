// WASI preview 1, as far as the quiz module asks for it: reads, writes and
// the close of its standard streams, a wait for one of them, and its exit.
// One host for the page (quiz.js), where a read waits for the learner's
// typing, and for Node.js (tools/wasi), where it reads this process's
// streams. A classic script, so that the page runs from a file too, and a
// CommonJS module for Node.js.
'use strict';

// One namespace for the page's scripts, quizPage, and a CommonJS module for
// Node.js; nothing else is global.
{
  // WASI's error numbers, by the POSIX names they share.
  const wasiErrorNames = (
      '2BIG ACCES ADDRINUSE ADDRNOTAVAIL AFNOSUPPORT AGAIN ALREADY BADF BADMSG BUSY CANCELED CHILD ' +
      'CONNABORTED CONNREFUSED CONNRESET DEADLK DESTADDRREQ DOM DQUOT EXIST FAULT FBIG HOSTUNREACH ' +
      'IDRM ILSEQ INPROGRESS INTR INVAL IO ISCONN ISDIR LOOP MFILE MLINK MSGSIZE MULTIHOP ' +
      'NAMETOOLONG NETDOWN NETRESET NETUNREACH NFILE NOBUFS NODEV NOENT NOEXEC NOLCK NOLINK NOMEM ' +
      'NOMSG NOPROTOOPT NOSPC NOSYS NOTCONN NOTDIR NOTEMPTY NOTRECOVERABLE NOTSOCK NOTSUP NOTTY ' +
      'NXIO OVERFLOW OWNERDEAD PERM PIPE PROTO PROTONOSUPPORT PROTOTYPE RANGE ROFS SPIPE SRCH ' +
      'STALE TIMEDOUT TXTBSY XDEV NOTCAPABLE').split(' ');

  const errno = {success: 0, badf: 8, inval: 28, io: 29, nosys: 52};

  // WASI's structures, as wasi-libc lays them out in the module's memory: the
  // byte offset of each field, and the size of the whole.
  const iovecLayout = {buffer: 0, length: 4, size: 8};
  const subscriptionLayout = {userdata: 0, tag: 8, fileDescriptor: 16, size: 48};
  const eventLayout = {userdata: 0, error: 8, type: 10, size: 32};
  const eventType = {fdRead: 1, fdWrite: 2};
  const argumentEncoder = new TextEncoder();

  // The WASI number of a host's error by its name ("EIO"); an error WASI has
  // no number for is an input/output error.
  function wasiErrorNumber(name) {
    const index = wasiErrorNames.indexOf(String(name).replace(/^E/, ''));
    return index < 0 ? errno.io : index + 1;
  }

  // What a stream's operation throws for a failure: its WASI error number.
  class StreamError extends Error {
    constructor(number) {
      super(`WASI error ${number}`);
      this.number = number;
    }
  }

  // Thrown by proc_exit through the module, and caught where it was started.
  class ProcessExit extends Error {
    constructor(status) {
      super(`exit ${status}`);
      this.status = status;
    }
  }

  // The imports of WASI for a module whose memory `memory()` gives, over
  // `streams`: read(fd, bytes) gives the count read into `bytes`, or a
  // promise of it where reading waits (the page's); write(fd, bytes) the count
  // written; close(fd) and wait(fd, forWriting) nothing. Each throws a
  // StreamError for a failure.
  function wasiImports(memory, streams, args = []) {
    const view = () => new DataView(memory().buffer);
    const bytes = (at, size) => new Uint8Array(memory().buffer, at, size);
    // The stream calls give a WASI error number rather than throw.
    const numberOf = (error) => {
      if (error instanceof StreamError) return error.number;
      throw error;
    };
    const guarded = (call) => {
      try {
        return call();
      } catch (error) {
        return numberOf(error);
      }
    };
    const iovecs = (at, count) => {
      const list = [];
      for (let index = 0; index < count; ++index) {
        const iovec = at + iovecLayout.size * index;
        list.push({at: view().getUint32(iovec + iovecLayout.buffer, true),
                   size: view().getUint32(iovec + iovecLayout.length, true)});
      }
      return list;
    };
    return {
      // One read fills the first non-empty buffer: the quiz gives one.
      fd_read(fd, iovs, iovsCount, readAt) {
        const target = iovecs(iovs, iovsCount).find((iovec) => iovec.size > 0);
        if (target === undefined) {
          view().setUint32(readAt, 0, true);
          return errno.success;
        }
        const finish = (count) => {
          view().setUint32(readAt, count, true);
          return errno.success;
        };
        return guarded(() => {
          const count = streams.read(fd, bytes(target.at, target.size));
          return typeof count === 'number' ? finish(count) : count.then(finish, numberOf);
        });
      },
      fd_write(fd, iovs, iovsCount, writtenAt) {
        return guarded(() => {
          let written = 0;
          for (const iovec of iovecs(iovs, iovsCount)) {
            const count = streams.write(fd, bytes(iovec.at, iovec.size));
            written += count;
            if (count < iovec.size) break;
          }
          view().setUint32(writtenAt, written, true);
          return errno.success;
        });
      },
      fd_close(fd) {
        return guarded(() => {
          streams.close(fd);
          return errno.success;
        });
      },
      // Only a wait for one stream, without a time limit, as the quiz asks.
      poll_oneoff(subscriptions, events, count, eventsAt) {
        if (count !== 1) return errno.inval;
        const data = view();
        const userdata = data.getBigUint64(subscriptions + subscriptionLayout.userdata, true);
        const kind = data.getUint8(subscriptions + subscriptionLayout.tag);
        if (kind !== eventType.fdRead && kind !== eventType.fdWrite) return errno.inval;
        const fd = data.getUint32(subscriptions + subscriptionLayout.fileDescriptor, true);
        // The wait's own failure is its event's, as WASI reports it.
        let error = errno.success;
        try {
          streams.wait(fd, kind === eventType.fdWrite);
        } catch (failure) {
          error = numberOf(failure);
        }
        new Uint8Array(memory().buffer, events, eventLayout.size).fill(0);
        data.setBigUint64(events + eventLayout.userdata, userdata, true);
        data.setUint16(events + eventLayout.error, error, true);
        data.setUint8(events + eventLayout.type, kind);
        data.setUint32(eventsAt, 1, true);
        return errno.success;
      },
      // The arguments, which the quiz ignores and its benchmark's floor reads.
      args_sizes_get(countAt, sizeAt) {
        view().setUint32(countAt, args.length, true);
        view().setUint32(sizeAt, args.reduce((size, arg) => size + argumentEncoder.encode(arg).length + 1, 0), true);
        return errno.success;
      },
      args_get(pointersAt, textAt) {
        let at = textAt;
        args.forEach((arg, index) => {
          const text = argumentEncoder.encode(arg);
          view().setUint32(pointersAt + 4 * index, at, true);
          bytes(at, text.length + 1).set([...text, 0]);
          at += text.length + 1;
        });
        return errno.success;
      },
      // What a file is, which only the benchmark's floor asks, and is not told.
      fd_filestat_get() {
        return errno.nosys;
      },
      proc_exit(status) {
        throw new ProcessExit(status);
      },
    };
  }

  const shared = {wasiImports, wasiErrorNumber, StreamError, ProcessExit, errno};
  if (typeof module === 'undefined') {
    (globalThis.quizPage ??= {}).wasi = shared;
  } else {
    module.exports = shared;
  }
}
